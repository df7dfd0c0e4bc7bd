// The modelled device behind crv_gyro_spi: register window, interrupt
// line, clock and device-tree node of controller 2.
#include "gyro_fixture.h"

#include <map>

#include "oshim_test_api.h"

namespace {

constexpr uint64_t kWindow = 0x2F0132000ull;	// controller 2
constexpr uint32_t kWindowSize = 0x1000;

uint32_t model_read(void *m, struct kstub_regs *, uint32_t off)
{
	return static_cast<gyro_model::SpiCtrlModel *>(m)->read(off);
}

void model_write(void *m, struct kstub_regs *, uint32_t off, uint32_t v)
{
	static_cast<gyro_model::SpiCtrlModel *>(m)->write(off, v);
}

// Release takes the allocation handle, but tests hold only the buffer address, so this map leads
// from one back to the other.
std::map<void *, void *> dma_blocks;	// kernel address -> contiguous-memory handle

}  // namespace

// Registration comes last, so a probe finds the register model, interrupt, clock and rate property
// already in place.
void GyroSpiTest::add_device()
{
	regs_ = kstub_regs_create("crv_gyro_spi", kWindow, kWindowSize);
	kstub_regs_set_model(regs_, model_read, model_write, &spi);
	irq_ = kstub_irq_line_alloc();
	spi.set_irq_line(irq_);
	ASSERT_EQ(kstub_clk_add("crv_gyro", 12000000), 0);
	pdev_ = kstub_platform_device_new("crv_gyro", "crv,crv_gyro_spi");
	ASSERT_NE(pdev_, nullptr);
	kstub_platform_add_mem(pdev_, kWindow, kWindowSize, nullptr);
	kstub_platform_add_irq(pdev_, irq_, nullptr);
	// Zero leaves the property out of the node altogether instead of storing a rate of 0.
	if (rate_property_)
		kstub_of_set_u32(kstub_platform_of_node(pdev_), "current_rate", rate_property_);
	ASSERT_EQ(kstub_platform_device_register(pdev_), 0);
}

// The device goes first, while its registers and interrupt line still exist. Handles are tested
// and cleared, so a partly completed add_device() can be undone.
void GyroSpiTest::remove_device()
{
	if (pdev_)
		kstub_platform_device_del(pdev_);
	pdev_ = nullptr;
	if (regs_)
		kstub_regs_destroy(regs_);
	regs_ = nullptr;
	// Detached before the line is freed, so the model keeps no stale number.
	spi.set_irq_line(0);
	if (irq_)
		kstub_irq_line_free(irq_);
	irq_ = 0;
	kstub_clk_remove("crv_gyro");
}

int GyroSpiTest::probe_result()
{
	return kstub_platform_probe_result(pdev_);
}

void *GyroSpiTest::model_phys(uint64_t pa, size_t len)
{
	return kstub_phys_to_virt(pa, len);
}

// Counts 32-bit words: 256 words request 1024 bytes. Returns null if either step fails.
__u32 *GyroSpiTest::dma_buf(size_t words)
{
	struct vos_mem_info info;
	if (vos_mem_init_info(&info, 1, words * 4, 0))
		return nullptr;
	void *h = vos_mem_alloc_contiguous(&info);
	if (!h)
		return nullptr;
	auto *p = reinterpret_cast<__u32 *>(static_cast<uintptr_t>(info.va));
	dma_blocks[p] = h;
	return p;
}

void GyroSpiTest::free_dma_buf(void *p)
{
	// Null, unknown or already freed addresses are ignored.
	auto it = dma_blocks.find(p);
	if (it == dma_blocks.end())
		return;
	vos_mem_release_contiguous(it->second);
	dma_blocks.erase(it);
}
