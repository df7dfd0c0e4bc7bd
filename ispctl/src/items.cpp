// The items of every family. RLD_CONFIG and RLD_DTSI carry no GET_ or
// SET_ in their ioctl names (items.cpp's users look for "RLD_").
#include "items.h"

namespace ispctl {

namespace {

// These constant tables decide which items each family accepts, in which directions, and what name
// a failure line carries. The control calls search them by number and direction, then take the
// ioctl number, the transfer direction and the message from the row found. A number has meaning
// only within its table: 32 is WAIT_VD here and NR in the IQ table. RO affects only the get,
// turning its direction from read-and-write into read. The arrays are private to this unit and
// leave it as pointer-and-count views made by items_of, so a new row needs no count changed by
// hand.
constexpr Item isp[] = {
	{ 0, GET | RO, "VERSION" },	{ 2, GET | RO, "FUNC" },	{ 3, BOTH, "YUV" },
	{ 4, BOTH, "RAW" },		{ 5, GET | RO, "FRAME" },	{ 7, GET | RO, "SENSOR_INFO" },
	{ 8, BOTH, "SENSOR_REG" },	{ 9, GET, "SENSOR_MODE_INFO" },	{ 10, GET, "3DNR_STA" },
	{ 22, BOTH, "CA_ROI" },		{ 23, BOTH, "LA_ROI" },		{ 24, BOTH, "VA_INDEP_ROI" },
	{ 28, GET, "CA_DATA" },		{ 29, GET, "LA_DATA" },		{ 30, GET | RO, "VA_DATA" },
	{ 31, GET | RO, "VA_INDEP_DATA" }, { 32, GET | RO, "WAIT_VD" },	{ 33, BOTH, "SENSOR_EXPT" },
	{ 34, BOTH, "SENSOR_GAIN" },	{ 35, BOTH, "D_GAIN" },		{ 36, BOTH, "C_GAIN" },
	{ 37, BOTH, "TOTAL_GAIN" },	{ 38, BOTH, "LV" },		{ 39, BOTH, "CT" },
	{ 40, BOTH, "MOTOR_IRIS" },	{ 41, BOTH, "MOTOR_FOCUS" },	{ 42, BOTH, "MOTOR_ZOOM" },
	{ 43, BOTH, "MOTOR_MISC" },	{ 44, BOTH, "SENSOR_DIRECTION" }, { 45, SET, "SENSOR_SLEEP" },
	{ 46, SET, "SENSOR_WAKEUP" },	{ 47, GET, "HISTO_DATA" },	{ 48, GET, "IR_INFO" },
	{ 50, GET, "MD_STA" },		{ 51, BOTH, "SHDR_EV_RATIO" },	{ 52, BOTH, "CA_ENABLE" },
	{ 53, BOTH, "LA_ENABLE" },	{ 54, BOTH, "IFE_VA_INDEP_ROI" }, { 55, GET | RO, "IFE_VA_DATA" },
	{ 56, GET | RO, "IFE_VA_INDEP_DATA" }, { 59, GET | RO, "WAIT_FRMEND" },
	{ 60, GET | RO, "WAIT_CFGSTR" }, { 61, GET, "WAIT_PROCEND" },	{ 64, BOTH, "VPRC_INDEP" },
	{ 65, BOTH, "SENSOR_MODE_MANUAL" },
};

// VERSION is the only RO row here, so gets such as DR_LEVEL encode read and write: item 55 becomes
// 0xC0087137. Rows 39 and 100 replace only the set's failure line; their nullptr leaves the get
// with the line built from prefix, GET_ and name.
constexpr Item iq[] = {
	{ 0, GET | RO, "VERSION" },	{ 2, SET, "RLD_CONFIG" },	{ 3, SET, "RLD_DTSI" },
	{ 10, BOTH, "NR_LV" },		{ 11, BOTH, "SHARPNESS_LV" },	{ 12, BOTH, "SATURATION_LV" },
	{ 13, BOTH, "CONTRAST_LV" },	{ 14, BOTH, "BRIGHTNESS_LV" },	{ 15, BOTH, "NIGHT_MODE" },
	{ 16, BOTH, "YCC_FORMAT" },	{ 17, BOTH, "OPERATION" },	{ 18, BOTH, "IMAGEEFFECT" },
	{ 19, BOTH, "CCID" },		{ 20, BOTH, "HUE_SHIFT" },	{ 21, BOTH, "TONE_LV" },
	{ 22, BOTH, "3DNR_LV" },	{ 23, BOTH, "GAMMA_LV" },	{ 31, BOTH, "OB" },
	{ 32, BOTH, "NR" },		{ 33, BOTH, "CFA" },		{ 34, BOTH, "VA" },
	{ 35, BOTH, "GAMMA" },		{ 36, BOTH, "CCM" },		{ 37, BOTH, "COLOR" },
	{ 38, BOTH, "CONTRAST" },	{ 39, BOTH, "EDGE", nullptr, "IQ_IOC_SSET_EDGE fail. \n" },
	{ 40, BOTH, "3DNR" },		{ 41, BOTH, "DPC" },		{ 42, BOTH, "SHADING" },
	{ 43, BOTH, "RAW_VA" },		{ 44, BOTH, "PFR" },		{ 45, BOTH, "WDR" },
	{ 46, BOTH, "DEFOG" },		{ 47, BOTH, "SHDR" },		{ 48, BOTH, "RGBIR" },
	{ 49, BOTH, "COMPANDING" },	{ 52, BOTH, "SHDR_MODE" },	{ 53, BOTH, "3DNR_MISC" },
	{ 55, GET, "DR_LEVEL" },	{ 56, BOTH, "RGBIR_ENH" },	{ 57, GET, "ENH_ISO" },
	{ 59, BOTH, "POST_SHARPEN_2" }, { 60, BOTH, "SHADING_EXT" },	{ 61, BOTH, "CST" },
	{ 63, BOTH, "YCURVE" },		{ 65, BOTH, "POST_SHARPEN_1" }, { 70, BOTH, "TONE" },
	{ 71, BOTH, "EXPAND_DPC" },	{ 72, BOTH, "WDR_ENH" },	{ 77, BOTH, "FPN" },
	{ 78, BOTH, "3DCC" },		{ 79, BOTH, "3DCC_EXT" },	{ 81, BOTH, "FIXTH" },
	{ 82, BOTH, "OB_MODE_MANUAL" },
	{ 100, BOTH, "DARK_ENH_RATIO", nullptr, "IQ_IOC_DET_DARK_ENH_RATIO fail. \n" },
	{ 101, BOTH, "CONTRAST_ENH_RATIO" }, { 102, BOTH, "GREEN_ENH_RATIO" },
	{ 103, BOTH, "SKIN_ENH_RATIO" },
};

// Names go into the failure lines verbatim, so the space in item 22 is kept: a failed get prints
// "AE_IOC_GET_SHDR HBS fail." Item 37 has its own text for a failed set only.
constexpr Item ae[] = {
	{ 0, GET | RO, "VERSION" },	{ 2, SET, "RLD_CONFIG" },	{ 3, SET, "RLD_DTSI" },
	{ 11, BOTH, "EXT_PARAM" },	{ 12, BOTH, "FREQUENCY" },	{ 13, BOTH, "METER" },
	{ 14, BOTH, "EV" },		{ 15, BOTH, "ISO" },		{ 16, BOTH, "SKIP_LA" },
	{ 17, BOTH, "LONGEXP" },	{ 18, BOTH, "LONGEXP_EXPT" },	{ 19, BOTH, "LONGEXP_ISO" },
	{ 20, BOTH, "OPERATION" },	{ 21, BOTH, "DCIRIS" },		{ 22, BOTH, "SHDR HBS" },
	{ 23, BOTH, "SHDR_METER" },	{ 24, BOTH, "AFD_PARAM" },	{ 25, BOTH, "AFD_TRIGGER" },
	{ 26, BOTH, "AFD_DETECT_RESULT" }, { 27, BOTH, "AFD_UNDETERMINED_FREQ" },
	{ 28, BOTH, "STITCH_ID" },	{ 29, BOTH, "APERTURE_BOUND" }, { 30, BOTH, "BASE_ISO" },
	{ 31, BOTH, "BASE_GAIN_RATIO" }, { 32, BOTH, "EXPECT_LUM" },	{ 33, BOTH, "LA_CLAMP" },
	{ 34, BOTH, "OVER_EXPOSURE" },	{ 35, BOTH, "CONVERGENCE" },	{ 36, BOTH, "CURVE_GEN_MOVIE" },
	{ 37, BOTH, "METER_WIN", nullptr, "AE_IOC_SSET_METER_WIN fail. \n" },
	{ 38, BOTH, "LUM_GAMMA" },	{ 39, BOTH, "SHDR" },		{ 40, BOTH, "IRIS_CFG" },
	{ 41, BOTH, "CURVE_GEN_PHOTO" }, { 42, BOTH, "MANUAL" },	{ 43, GET, "STATUS" },
	{ 44, BOTH, "PRIORITY" },	{ 45, BOTH, "ROI_WIN" },	{ 46, BOTH, "SMART_IR" },
	{ 47, BOTH, "EXPT_BOUND" },	{ 48, BOTH, "GAIN_BOUND" },	{ 49, BOTH, "LA_WIN" },
	{ 100, BOTH, "EXP_RATIO" },
};

// Items with a single direction are refused in the other: a get of 41 finds no row, prints the
// "not support" line and returns 0 without an ioctl. A failed set of item 2 prints
// "AF_IOC_RLD_CONFIG fail." with no SET_ in it.
constexpr Item af[] = {
	{ 0, GET | RO, "VERSION" },	{ 2, SET, "RLD_CONFIG" },	{ 3, SET, "RLD_DTSI" },
	{ 10, BOTH, "OPERATION" },	{ 31, BOTH, "ENABLE" },		{ 32, BOTH, "ALG_METHOD" },
	{ 33, BOTH, "SHOT_MODE" },	{ 34, BOTH, "SEARCH_DIR" },	{ 35, BOTH, "SKIP_FRAME" },
	{ 36, BOTH, "THRES" },		{ 37, BOTH, "STEP_SIZE" },	{ 38, BOTH, "MAX_COUNT" },
	{ 39, BOTH, "WIN_WEIGHT" },	{ 41, SET, "RETRIGGER" },	{ 43, GET, "EXEC_STS" },
	{ 45, BOTH, "NIGHT_MODE" },	{ 46, BOTH, "ALG_CMD" },	{ 47, BOTH, "VA_OPT" },
	{ 48, BOTH, "BACKLASH_COMP_STS" },
};

// STATUS, CA, FLAG and CGAIN_FROM_CT are get only but lack RO, so their gets still encode read and
// write; item 40 becomes 0xC0087728.
constexpr Item awb[] = {
	{ 0, GET | RO, "VERSION" },	{ 2, SET, "RLD_CONFIG" },	{ 3, SET, "RLD_DTSI" },
	{ 10, BOTH, "SCENE" },		{ 11, BOTH, "WB_RATIO" },	{ 12, BOTH, "OPERATION" },
	{ 13, BOTH, "STITCH_ID" },	{ 30, BOTH, "CA_TH" },		{ 31, BOTH, "TH" },
	{ 32, BOTH, "LV" },		{ 33, BOTH, "CT_WEIGHT" },	{ 34, BOTH, "TARGET" },
	{ 35, BOTH, "CT_INFO" },	{ 36, BOTH, "MWB_GAIN" },	{ 37, BOTH, "CONVERGE" },
	{ 38, BOTH, "EXPAND_BLOCK" },	{ 39, BOTH, "MANUAL" },		{ 40, GET, "STATUS" },
	{ 41, GET, "CA" },		{ 42, GET, "FLAG" },		{ 43, BOTH, "LUMA_WEIGHT" },
	{ 44, BOTH, "KGAIN_RATIO" },	{ 45, GET, "CGAIN_FROM_CT" },	{ 46, BOTH, "WIN" },
	{ 47, BOTH, "EXPAND_CT_ENABLE" }, { 48, BOTH, "AUTO_WEIGHT_ENABLE" },
	{ 49, BOTH, "GRAY_WORLD_ENABLE" }, { 100, BOTH, "GREEN_REMOVE" }, { 101, BOTH, "SKIN_REMOVE" },
};

// Item 13 replaces the get's failure line only. Its set_fail stays null, so a failed set prints
// the built line, "VPE_IOC_SET_2DLUT fail" with the VPE ending.
constexpr Item vpe[] = {
	{ 0, GET | RO, "VERSION" },	{ 10, BOTH, "DCE_CTL" },	{ 11, BOTH, "SHARPEN" },
	{ 13, BOTH, "2DLUT", "VPE_IOC_GET_2DLUT fail! \n" },	{ 14, BOTH, "DRT" },
	{ 15, BOTH, "DCTG" },		{ 16, BOTH, "FLIP_ROT" },	{ 17, BOTH, "2DLUT_EXPAND" },
	{ 18, BOTH, "DCOUT_MODE" },
};

// Taking the array by reference lets the compiler deduce N from its type; a pointer parameter
// would lose the length.
template <size_t N> constexpr Items items_of(const Item (&t)[N])
{
	// The view does not own the rows. It stays valid because the arrays have static storage and
	// live as long as the program.
	return { t, N };
}

} // namespace

const Items isp_items = items_of(isp), iq_items = items_of(iq), ae_items = items_of(ae),
	    af_items = items_of(af), awb_items = items_of(awb), vpe_items = items_of(vpe);

} // namespace ispctl
