// SPDX-License-Identifier: GPL-2.0
/*
 * crv_gyro_icm42607: the ICM-42607 six-axis sensor on SPI controller 2,
 * served to the gyro aggregation module as its sensor operations object.
 *
 * In single mode every fetch reads the sensor's data registers; in free
 * run the SPI driver's engine reads the sensor twice per sample time and
 * the batch callback fills the rings (icm_freerun.c). All transfers go
 * through crv_gyro_spi's calls; this module touches no hardware itself.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/string.h>
#include <linux/export.h>

#include "oshim.h"
#include "imu_hub.h"
#include "icm_int.h"

/* Sensor registers. */
#define ICM_REG_READ		0x80
// Clearing bit 7 of the command byte marks a write, and ICM_REG_READ sets it for a read.
#define ICM_REG_ADDR_MASK	0x7F
// The high byte is 0x75 | 0x80 = 0xF5, the read command. The low byte only clocks the answer in,
// which is why gyro_read_id() keeps the low 8 bits.
#define ICM_WHO_AM_I_WORD	0xF500	/* read of register 0x75, 16-bit */
#define ICM_REG_ACCEL_X		0x0B	/* then 0x0D, 0x0F; big-endian pairs */
#define ICM_REG_GYRO_X		0x11	/* then 0x13, 0x15 */
#define ICM_INIT_WAIT_MS	255	/* initialisation entry: wait value ms */
// Register addresses have 7 bits, so 254 and 255 can mark waits in the table without hiding a real
// register.
#define ICM_INIT_POLL_US	254	/* initialisation entry: busy-wait value us */

/* SPI controller 2 as the sensor wants it. */
#define ICM_SPI_CLOCK_HZ	24000000
#define ICM_SPI_MODE		3
#define ICM_SPI_CS_DELAY_US	1

static const u8 icm_who_am_i[] = { 0x51, 0x60, 0x67, 0x68 };

// Entries run strictly in order. In a wait entry val is the duration, so { 255, 10 } sleeps 10 ms
// and { 254, 255 } busy-waits 255 us.
static const struct icm_init_entry {
	u8 reg;
	u8 val;
} icm_init_table[] = {
	{ 0x02, 0x10 }, { 255, 10 }, { 0x1F, 0x10 }, { 255, 10 },
	{ 0x79, 0x00 }, { 0x7A, 0x2B }, { 0x7B, 0x06 }, { 254, 10 },
	{ 0x79, 0x00 }, { 0x79, 0x28 }, { 0x7A, 0x06 }, { 0x7B, 0x04 },
	{ 254, 10 }, { 0x79, 0x00 }, { 254, 255 }, { 0x79, 0x28 },
	{ 0x7A, 0x06 }, { 0x7B, 0x0C }, { 254, 10 }, { 0x79, 0x00 },
	{ 254, 255 }, { 0x1F, 0x10 }, { 255, 10 }, { 0x06, 0x03 },
	{ 0x20, 0x65 }, { 0x21, 0x65 }, { 0x23, 0x31 }, { 0x24, 0x01 },
	{ 0x2B, 0x08 }, { 254, 10 }, { 0x1F, 0x00 }, { 0x1F, 0x0F },
	{ 255, 10 }, { 0x01, 0x04 },
};

// CLOSED, OPEN or RUN. RUN means free run, or for a moment a register read in gyro_readReg();
// g_GyroOpMode tells the two apart.
u32 g_GyroStatus;
u32 g_GyroOpMode;
// Survives gyro_close(). A zero uiPeriod means that no parameters have been set yet.
GYRO_FREE_RUN_PARAM frParam;
u32 gyro_flag_id;
// Called from gyro_isr() after each batch, in interrupt context, so it must not sleep.
GYRO_DATA_CB gyro_data_cb;
s32 gyro_offset[GYRO_OFS_N];

// The casts restore the sign of a 16-bit reading: 0xFFFE becomes -2, and with offset 5 gives 3.
// Sums beyond the 16-bit range saturate, so 0x7FFF with offset 10 stays 32767.
s32 gyro_apply_offset(u32 raw, s32 offset)
{
	s32 v = (s16)(u16)raw + offset;

	return clamp(v, -32768, 32767);
}

/* One register write as its own chip-select frame, controller 2 open. */
static void gyro_writeReg_open(u8 reg, u8 val)
{
	spi_setCSActive(GYRO_SPI_ID, 1);
	spi_setTransferLen(GYRO_SPI_ID, SPI_TRANSFER_LEN_8BIT);
	spi_writeSingle(GYRO_SPI_ID, reg & ICM_REG_ADDR_MASK);
	spi_writeSingle(GYRO_SPI_ID, val);
	spi_setCSActive(GYRO_SPI_ID, 0);
}

/* Registers reg (high byte) and reg + 1 (low byte). */
int gyro_readReg(u32 reg, u32 *val)
{
	// The entry status is kept to be put back after the transfer. On refusal *val is left
	// untouched, so callers preset it.
	u32 status = g_GyroStatus, rx = 0;

	if (status != GYRO_STATUS_OPEN) {
		pr_warn("ERR:%s() GYRO ERR: gyro_readReg, g_GyroStatus=%d!!\r\n", "gyro_readReg",
			status);
		return SPI_E_SYS;
	}
	// While this stands, a second gyro_readReg() is refused, and so is gyro_setMode(), which finds
	// RUN without free run.
	g_GyroStatus = GYRO_STATUS_RUN;
	spi_open(GYRO_SPI_ID);
	spi_setCSActive(GYRO_SPI_ID, 1);
	spi_setTransferLen(GYRO_SPI_ID, SPI_TRANSFER_LEN_8BIT);
	spi_writeSingle(GYRO_SPI_ID, (reg & ICM_REG_ADDR_MASK) | ICM_REG_READ);
	// The word length changes with chip select still active, so the command byte and both data
	// bytes form one frame.
	spi_setTransferLen(GYRO_SPI_ID, SPI_TRANSFER_LEN_16BIT);
	spi_writeReadSingle(GYRO_SPI_ID, 0, &rx);
	spi_setCSActive(GYRO_SPI_ID, 0);
	spi_close(GYRO_SPI_ID);
	g_GyroStatus = status;
	*val = rx & 0xFFFF;
	return 0;
}

static u32 gyro_read_id(void)
{
	u32 rx = 0;

	spi_open(GYRO_SPI_ID);
	spi_setCSActive(GYRO_SPI_ID, 1);
	spi_setTransferLen(GYRO_SPI_ID, SPI_TRANSFER_LEN_16BIT);
	spi_writeReadSingle(GYRO_SPI_ID, ICM_WHO_AM_I_WORD, &rx);
	spi_setCSActive(GYRO_SPI_ID, 0);
	spi_close(GYRO_SPI_ID);
	return rx & 0xFF;
}

// These settings are stored and take effect at the next spi_open(), so this has to run before the
// controller is opened. Cycle timing is turned off because the chip-select delay is given in
// microseconds.
static void gyro_configure_spi(void)
{
	spi_setConfig(GYRO_SPI_ID, SPI_CONFIG_ID_GYRO_TIMING_IN_CYCLES, 0);
	spi_setConfig(GYRO_SPI_ID, SPI_CONFIG_ID_FREQ, ICM_SPI_CLOCK_HZ);
	spi_setConfig(GYRO_SPI_ID, SPI_CONFIG_ID_BUSMODE, ICM_SPI_MODE);
	spi_setConfig(GYRO_SPI_ID, SPI_CONFIG_ID_XFER_BIT0, 0);
	spi_setConfig(GYRO_SPI_ID, SPI_CONFIG_ID_CS_ACT_LEVEL, 0);
	spi_setConfig(GYRO_SPI_ID, SPI_CONFIG_ID_CS_DLY, ICM_SPI_CS_DELAY_US);
}

static void gyro_init_sensor(void)
{
	size_t i;

	spi_open(GYRO_SPI_ID);
	for (i = 0; i < ARRAY_SIZE(icm_init_table); i++) {
		const struct icm_init_entry *e = &icm_init_table[i];

		if (e->reg == ICM_INIT_WAIT_MS)
			vos_util_delay_ms(e->val);
		else if (e->reg == ICM_INIT_POLL_US)
			vos_util_delay_us_polling(e->val);
		else
			gyro_writeReg_open(e->reg, e->val);
	}
	spi_close(GYRO_SPI_ID);
}

static int gyro_open(void)
{
	u32 id, v;
	size_t i;

	// An open or running sensor is left as it is; the call succeeds without a second
	// initialisation.
	if (g_GyroStatus != GYRO_STATUS_CLOSED)
		return 0;
	gyro_fr_reset();
	gyro_configure_spi();
	id = gyro_read_id();
	for (i = 0; i < ARRAY_SIZE(icm_who_am_i); i++)
		if (id == icm_who_am_i[i])
			break;
	// The index reaches the array size only when no known id matched. Nothing has been written to
	// the sensor by then, and the status stays CLOSED.
	if (i == ARRAY_SIZE(icm_who_am_i)) {
		pr_warn("ERR:%s() gyroid = 0x%x\r\n", "gyro_open", id);
		return SPI_E_SYS;
	}
	gyro_init_sensor();
	// Must come before the two reads below, since gyro_readReg() refuses any status but OPEN.
	// Their values are not used.
	g_GyroStatus = GYRO_STATUS_OPEN;
	gyro_readReg(0x01, &v);
	gyro_readReg(0x39, &v);
	// Drops bits left from an earlier session, such as the GYRO_FLG_CLOSED that gyro_close() sets
	// and gyro_wait_batch() waits on.
	vos_flag_clr(gyro_flag_id, 0xFFFFFFFF);
	return 0;
}

/* Leaves free run: the engine stops and controller 2 is released. */
static void gyro_stop_free_run(void)
{
	// Stopping waits for a running interrupt handler, so no batch is written afterwards. The close
	// then pairs with the spi_open() in gyro_startFreeRun().
	spi_stopGyro(GYRO_SPI_ID);
	spi_close(GYRO_SPI_ID);
	g_GyroOpMode = GYRO_OP_SINGLE;
}

static int gyro_close(void)
{
	if (g_GyroOpMode == GYRO_OP_FREE_RUN)
		gyro_stop_free_run();
	g_GyroStatus = GYRO_STATUS_CLOSED;
	// Wakes a fetch that is waiting in gyro_wait_batch() for a batch that will no longer come.
	vos_flag_set(gyro_flag_id, GYRO_FLG_CLOSED);
	return 0;
}

static int gyro_setFreeRunParam(const GYRO_FREE_RUN_PARAM *p)
{
	if (!p) {
		pr_warn("ERR:%s() frParam is NULL\r\n", "gyro_setFreeRunParam");
		return SPI_E_PAR;
	}
	if (p->uiDataNum > GYRO_FREE_RUN_DATA_MAX) {
		pr_warn("ERR:%s() uiDataNum over limit %d\r\n", "gyro_setFreeRunParam",
			GYRO_FREE_RUN_DATA_MAX);
		return SPI_E_PAR;
	}
	// Also rejects uiDataNum 0, as even index 0 fails then. This keeps zero out of the division in
	// gyro_startFreeRun() and the modulo in gyro_batch(). With 32 samples the index may be 0 to
	// 31.
	if (p->uiTriggerIdx >= p->uiDataNum) {
		pr_warn("ERR:%s() uiTriggerIdx %d, uiDataNum  %d\r\n", "gyro_setFreeRunParam",
			p->uiTriggerIdx, p->uiDataNum);
		return SPI_E_PAR;
	}
	frParam = *p;
	return 0;
}

static int gyro_leave_free_run(void)
{
	gyro_stop_free_run();
	g_GyroStatus = GYRO_STATUS_OPEN;
	// Only after the engine has stopped, because gyro_batch() advances the same write count from
	// the interrupt.
	gyro_fr_reset();
	return 0;
}

static int gyro_bad_mode(u32 mode)
{
	pr_warn("ERR:%s() gyro_setMode, opMode=%d!!\r\n", "gyro_setMode", mode);
	return SPI_E_SYS;
}

// From OPEN, free run can be started; from RUN, it can be left. Asking for the mode already active
// succeeds and changes nothing, and a closed sensor refuses every mode.
static int gyro_setMode(u32 mode)
{
	static const char op[] = "gyro_setMode";
	int ret;

	switch (g_GyroStatus) {
	case GYRO_STATUS_OPEN:
		if (g_GyroOpMode != GYRO_OP_SINGLE && g_GyroOpMode != GYRO_OP_FREE_RUN) {
			pr_warn("ERR:%s() gyro_setMode, g_GyroOpMode=%d!!\r\n", op, g_GyroOpMode);
			return SPI_E_SYS;
		}
		if (mode == GYRO_OP_SINGLE)
			return g_GyroOpMode == GYRO_OP_SINGLE ? 0 : gyro_leave_free_run();
		if (mode != GYRO_OP_FREE_RUN)
			return gyro_bad_mode(mode);
		if (g_GyroOpMode == GYRO_OP_FREE_RUN)
			return 0;
		if (!frParam.uiPeriod) {
			pr_warn("ERR:%s() gyro_setMode, run mode param is not set!!\r\n", op);
			return SPI_E_SYS;
		}
		/* The engine may refuse the timing: say so instead of claiming free run. */
		ret = gyro_startFreeRun();
		// Mode and status are unchanged here, and gyro_startFreeRun() has already closed the
		// controller again.
		if (ret)
			return ret;
		g_GyroOpMode = GYRO_OP_FREE_RUN;
		g_GyroStatus = GYRO_STATUS_RUN;
		return 0;
	case GYRO_STATUS_RUN:
		if (g_GyroOpMode != GYRO_OP_FREE_RUN) {
			pr_warn("ERR:%s() gyro_setMode, g_GyroOpMode = %d, g_GyroStatus=%d!!\r\n", op,
				g_GyroOpMode, g_GyroStatus);
			return SPI_E_SYS;
		}
		if (mode == GYRO_OP_SINGLE)
			return gyro_leave_free_run();
		if (mode == GYRO_OP_FREE_RUN)
			return 0;
		return gyro_bad_mode(mode);
	default:
		return SPI_E_SYS;
	}
}

static int gyro_set_cfg(u32 type, void *value)
{
	static const char op[] = "gyro_set_cfg";

	if (!value) {
		pr_warn("ERR:%s() value is null \r\n", op);
		return SPI_E_PAR;
	}
	switch (type) {
	case GYRO_CFG_OP_MODE:
		return gyro_setMode(*(u32 *)value);
	case GYRO_CFG_FREE_RUN_PARAM:
		return gyro_setFreeRunParam(value);
	case GYRO_CFG_DATA_CB:
		// Here value is the function pointer itself, not a pointer to it. WRITE_ONCE pairs with
		// the READ_ONCE in gyro_isr(), which may run at the same time.
		WRITE_ONCE(gyro_data_cb, (GYRO_DATA_CB)value);
		return 0;
	case GYRO_CFG_SPI_TG_EXT:
		spi_setConfig(GYRO_SPI_ID, SPI_CONFIG_ID_GYRO_TG_EXT, *(u32 *)value);
		return 0;
	case GYRO_CFG_OFFSET:
		// The caller must supply all GYRO_OFS_N offsets; there is no partial update.
		memcpy(gyro_offset, value, sizeof(gyro_offset));
		return 0;
	default:
		pr_warn("ERR:%s() not sup %d \r\n", op, type);
		return SPI_E_NOSPT;
	}
}

static int gyro_get_cfg(void)
{
	return SPI_E_NOSPT;
}

static int gyro_check_xyz(const s32 *x, const s32 *y, const s32 *z, const char *op)
{
	if (!x) {
		pr_warn("ERR:%s() puiDatX is NULL\r\n", op);
		return SPI_E_PAR;
	}
	if (!y) {
		pr_warn("ERR:%s() puiDatY is NULL\r\n", op);
		return SPI_E_PAR;
	}
	if (!z) {
		pr_warn("ERR:%s() puiDatZ is NULL\r\n", op);
		return SPI_E_PAR;
	}
	return 0;
}

/* Three data registers, each a big-endian pair, with their offsets. */
static void gyro_read_xyz(u32 reg, const s32 *ofs, s32 *x, s32 *y, s32 *z)
{
	u32 v[3] = { 0, 0, 0 };
	int i;

	// Each axis is a separate SPI transaction: from 0x11 the reads go to 0x11, 0x13 and 0x15.
	for (i = 0; i < 3; i++)
		gyro_readReg(reg + 2 * i, &v[i]);
	*x = gyro_apply_offset(v[0], ofs[0]);
	*y = gyro_apply_offset(v[1], ofs[1]);
	*z = gyro_apply_offset(v[2], ofs[2]);
}

static int gyro_getSingleData(s32 *x, s32 *y, s32 *z)
{
	int ret = gyro_check_xyz(x, y, z, "gyro_getSingleData");

	if (ret)
		return ret;
	gyro_read_xyz(ICM_REG_GYRO_X, &gyro_offset[GYRO_OFS_GX], x, y, z);
	return 0;
}

static int gyro_getGsData(s32 *x, s32 *y, s32 *z)
{
	const s32 *ofs = &gyro_offset[GYRO_OFS_AX];
	u32 raw[3];
	int ret = gyro_check_xyz(x, y, z, "gyro_getGsData");

	if (ret)
		return ret;
	// In free run the engine holds the controller and gyro_readReg() would refuse, so the newest
	// ring entry is used instead.
	if (g_GyroOpMode != GYRO_OP_FREE_RUN) {
		gyro_read_xyz(ICM_REG_ACCEL_X, ofs, x, y, z);
		return 0;
	}
	gyro_latest_acc(raw);
	*x = gyro_apply_offset(raw[0], ofs[0]);
	*y = gyro_apply_offset(raw[1], ofs[1]);
	*z = gyro_apply_offset(raw[2], ofs[2]);
	return 0;
}

static int gyro_get_data(u32 *count, u32 *stamps, s32 *x, s32 *y, s32 *z)
{
	// Otherwise stamps works both ways: its first 8 bytes bring in the frame time, and the sample
	// stamps overwrite them. With uiFlag set, NULL is passed, so the frame time is 0, no old batch
	// is dropped and no stamps are written.
	if (g_GyroOpMode == GYRO_OP_FREE_RUN)
		return gyro_getFreeRunData(count, frParam.uiFlag ? NULL : stamps, x, y, z);
	*count = 1;
	return gyro_getSingleData(x, y, z);
}

static int gyro_get_gs_data(s32 *x, s32 *y, s32 *z)
{
	u32 count;

	if (g_GyroOpMode == GYRO_OP_FREE_RUN)
		return gyro_getFreeRunGsData(&count, x, y, z);
	return gyro_getGsData(x, y, z);
}

static GYRO_OBJ GYRO_OBJ_ICM42607 = {
	.open = gyro_open,
	.close = gyro_close,
	.set_cfg = gyro_set_cfg,
	.get_cfg = gyro_get_cfg,
	.get_data = gyro_get_data,
	.get_gs_data = gyro_get_gs_data,
};

static int __init gyro_icm42607_init(void)
{
	g_GyroStatus = GYRO_STATUS_CLOSED;
	g_GyroOpMode = GYRO_OP_SINGLE;
	memset(&frParam, 0, sizeof(frParam));
	memset(gyro_offset, 0, sizeof(gyro_offset));
	gyro_data_cb = NULL;
	if (vos_flag_create(&gyro_flag_id, NULL, "FLG_ID_GYRO"))
		return -ENOMEM;
	// Published last, since the hub can call gyro_open() from here on and that needs the flag and
	// the cleared state.
	crv_imu_hub_set_obj(0, &GYRO_OBJ_ICM42607);
	return 0;
}

/*
 * The object is withdrawn first; a sensor left running is then stopped,
 * so that the engine never calls into this module after it is gone.
 */
static void __exit gyro_icm42607_exit(void)
{
	crv_imu_hub_set_obj(0, NULL);
	if (g_GyroStatus != GYRO_STATUS_CLOSED)
		gyro_close();
	// Destroyed last, because gyro_close() and gyro_isr() still set bits in it.
	vos_flag_destroy(gyro_flag_id);
}

module_init(gyro_icm42607_init);
module_exit(gyro_icm42607_exit);

MODULE_DESCRIPTION("gyro icm42607");
MODULE_VERSION("1.01.004");
MODULE_LICENSE("GPL");
