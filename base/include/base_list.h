/*
 * Intrusive lists of libbase.
 *
 * Doubly linked circular lists with a head record, and hash lists whose head
 * holds a single pointer, with the names and effects of the Linux kernel's
 * primitives (the generation that still has hlist_add_before and
 * hlist_add_after). Every operation is a real exported function because
 * other deliverables link them by name. They allocate nothing, check no
 * argument and take no lock: the owner of a list serialises access.
 *
 * A deleted entry is poisoned (LIST_POISON1 in its first pointer,
 * LIST_POISON2 in its second) so that it reads neither as empty nor as
 * unhashed; it must be re-initialised or added again before further use.
 */
#ifndef BASE_LIST_H
#define BASE_LIST_H

#include <stddef.h>
#include "base_export.h"

BASE_BEGIN_DECLS

struct list_head {
	struct list_head *next;
	struct list_head *prev;
};

struct hlist_head {
	struct hlist_node *first;
};

struct hlist_node {
	struct hlist_node *next;
	struct hlist_node **pprev;
};

#define LIST_POISON1 ((void *)0x00100100)
#define LIST_POISON2 ((void *)0x00200200)

/* Header-side helpers: static initialisers, walking and the containing record. */
#define LIST_HEAD_INIT(name) { &(name), &(name) }
#define LIST_HEAD(name) struct list_head name = LIST_HEAD_INIT(name)
#define HLIST_HEAD_INIT { NULL }
#define INIT_HLIST_HEAD(ptr) ((ptr)->first = NULL)

#define list_entry(ptr, type, member) \
	((type *)((char *)(ptr) - offsetof(type, member)))
#define list_first_entry(head, type, member) list_entry((head)->next, type, member)
#define list_for_each(pos, head) \
	for ((pos) = (head)->next; (pos) != (head); (pos) = (pos)->next)
#define list_for_each_safe(pos, n, head) \
	for ((pos) = (head)->next, (n) = (pos)->next; (pos) != (head); \
	     (pos) = (n), (n) = (pos)->next)
#define hlist_entry(ptr, type, member) list_entry(ptr, type, member)
#define hlist_for_each(pos, head) \
	for ((pos) = (head)->first; (pos); (pos) = (pos)->next)
#define hlist_for_each_safe(pos, n, head) \
	for ((pos) = (head)->first; (pos) && ((n) = (pos)->next, 1); (pos) = (n))

BASE_API void INIT_LIST_HEAD(struct list_head *list);
BASE_API void list_add(struct list_head *new_entry, struct list_head *head);
BASE_API void list_add_tail(struct list_head *new_entry, struct list_head *head);
BASE_API void list_del(struct list_head *entry);
BASE_API void list_replace(struct list_head *old, struct list_head *new_entry);
BASE_API void list_replace_init(struct list_head *old, struct list_head *new_entry);
BASE_API void list_del_init(struct list_head *entry);
BASE_API void list_move(struct list_head *entry, struct list_head *head);
BASE_API void list_move_tail(struct list_head *entry, struct list_head *head);
BASE_API int list_is_last(const struct list_head *entry, const struct list_head *head);
BASE_API int list_empty(const struct list_head *head);
BASE_API int list_empty_careful(const struct list_head *head);
BASE_API void list_rotate_left(struct list_head *head);
BASE_API int list_is_singular(const struct list_head *head);
BASE_API void list_cut_position(struct list_head *list, struct list_head *head,
				struct list_head *entry);
BASE_API void list_splice(const struct list_head *list, struct list_head *head);
BASE_API void list_splice_tail(struct list_head *list, struct list_head *head);
BASE_API void list_splice_init(struct list_head *list, struct list_head *head);
BASE_API void list_splice_tail_init(struct list_head *list, struct list_head *head);

BASE_API void INIT_HLIST_NODE(struct hlist_node *node);
BASE_API int hlist_unhashed(const struct hlist_node *node);
BASE_API int hlist_empty(const struct hlist_head *head);
BASE_API void hlist_del(struct hlist_node *node);
BASE_API void hlist_del_init(struct hlist_node *node);
BASE_API void hlist_add_head(struct hlist_node *node, struct hlist_head *head);
BASE_API void hlist_add_before(struct hlist_node *node, struct hlist_node *next);
BASE_API void hlist_add_after(struct hlist_node *node, struct hlist_node *next);
BASE_API void hlist_add_fake(struct hlist_node *node);
BASE_API void hlist_move_list(struct hlist_head *old, struct hlist_head *new_head);

BASE_END_DECLS

#endif
