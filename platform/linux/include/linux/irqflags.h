/*
 * Saves, disables and restores the interrupt state; local_irq_save() assigns to its argument, so
 * flags must be an lvalue.
 */
#ifndef _LINUX_IRQFLAGS_H
#define _LINUX_IRQFLAGS_H
unsigned long kstub_irq_save(void);
void kstub_irq_restore(unsigned long flags);
void local_irq_disable(void);
void local_irq_enable(void);
#define local_irq_save(flags) ((flags) = kstub_irq_save())
#define local_irq_restore(flags) kstub_irq_restore(flags)
int irqs_disabled(void);
#endif
