// Intrusive list primitives: constant pointer stores, nothing else.
#include "base_list.h"

namespace {

// Links new_entry between two neighbours in the order the kernel does:
// the follower first, so a reader walking backwards never meets a half
// inserted entry.
inline void link_between(list_head *new_entry, list_head *prev, list_head *next)
{
	next->prev = new_entry;
	new_entry->next = next;
	new_entry->prev = prev;
	prev->next = new_entry;
}

inline void unlink_between(list_head *prev, list_head *next)
{
	next->prev = prev;
	prev->next = next;
}

inline void unlink_entry(list_head *entry)
{
	unlink_between(entry->prev, entry->next);
}

// The list must not be empty, or its own head would be linked in as an entry. The head is left
// pointing at the moved entries.
inline void splice_between(const list_head *list, list_head *prev, list_head *next)
{
	list_head *first = list->next;
	list_head *last = list->prev;

	first->prev = prev;
	prev->next = first;
	last->next = next;
	next->prev = last;
}

// pprev holds the address of whichever pointer leads to the node, the head's first or a
// neighbour's next, so removal needs neither the head nor a special case.
inline void unlink_hnode(hlist_node *node)
{
	hlist_node *next = node->next;
	hlist_node **pprev = node->pprev;

	*pprev = next;
	if (next)
		next->pprev = pprev;
}

} // namespace

extern "C" {

void INIT_LIST_HEAD(list_head *list)
{
	list->next = list;
	list->prev = list;
}

void list_add(list_head *new_entry, list_head *head)
{
	link_between(new_entry, head, head->next);
}

void list_add_tail(list_head *new_entry, list_head *head)
{
	link_between(new_entry, head->prev, head);
}

void list_del(list_head *entry)
{
	unlink_entry(entry);
	entry->next = static_cast<list_head *>(LIST_POISON1);
	entry->prev = static_cast<list_head *>(LIST_POISON2);
}

// The order of the stores also covers an old head with no entries: old->prev becomes new_entry
// first, so new_entry then links to itself and is a valid empty list.
void list_replace(list_head *old, list_head *new_entry)
{
	new_entry->next = old->next;
	new_entry->next->prev = new_entry;
	new_entry->prev = old->prev;
	new_entry->prev->next = new_entry;
}

void list_replace_init(list_head *old, list_head *new_entry)
{
	list_replace(old, new_entry);
	INIT_LIST_HEAD(old);
}

void list_del_init(list_head *entry)
{
	unlink_entry(entry);
	INIT_LIST_HEAD(entry);
}

void list_move(list_head *entry, list_head *head)
{
	unlink_entry(entry);
	list_add(entry, head);
}

void list_move_tail(list_head *entry, list_head *head)
{
	unlink_entry(entry);
	list_add_tail(entry, head);
}

int list_is_last(const list_head *entry, const list_head *head)
{
	return entry->next == head;
}

int list_empty(const list_head *head)
{
	return head->next == head;
}

// link_between sets the follower's prev before the predecessor's next, so a first insertion caught
// half way looks empty to list_empty but not here. No lock is taken.
int list_empty_careful(const list_head *head)
{
	return head->next == head && head->prev == head;
}

void list_rotate_left(list_head *head)
{
	if (!list_empty(head))
		list_move_tail(head->next, head);
}

int list_is_singular(const list_head *head)
{
	return !list_empty(head) && head->next == head->prev;
}

// Moves the entries from the first up to and including entry into list, whose former links are
// overwritten: A B C cut at B leaves A B in list and C in head. The entry must be on head; an
// empty head leaves list untouched.
void list_cut_position(list_head *list, list_head *head, list_head *entry)
{
	if (list_empty(head))
		return;
	if (list_is_singular(head) && head->next != entry && head != entry)
		return;
	if (entry == head) {
		INIT_LIST_HEAD(list);
		return;
	}
	// When entry is the last one, rest is head itself, and the two final stores leave head linked
	// to itself, that is empty.
	list_head *rest = entry->next;

	list->next = head->next;
	list->next->prev = list;
	list->prev = entry;
	entry->next = list;
	head->next = rest;
	rest->prev = head;
}

// Puts the entries at the front: A B spliced into X gives A B X. The list head keeps stale links,
// so initialise it before using it again, or call list_splice_init.
void list_splice(const list_head *list, list_head *head)
{
	if (!list_empty(list))
		splice_between(list, head, head->next);
}

void list_splice_tail(list_head *list, list_head *head)
{
	if (!list_empty(list))
		splice_between(list, head->prev, head);
}

void list_splice_init(list_head *list, list_head *head)
{
	if (!list_empty(list)) {
		splice_between(list, head, head->next);
		INIT_LIST_HEAD(list);
	}
}

void list_splice_tail_init(list_head *list, list_head *head)
{
	if (!list_empty(list)) {
		splice_between(list, head->prev, head);
		INIT_LIST_HEAD(list);
	}
}

void INIT_HLIST_NODE(hlist_node *node)
{
	node->next = nullptr;
	node->pprev = nullptr;
}

// The last node of a chain has a null next too, so pprev is the field that tells.
int hlist_unhashed(const hlist_node *node)
{
	return node->pprev == nullptr;
}

int hlist_empty(const hlist_head *head)
{
	return head->first == nullptr;
}

void hlist_del(hlist_node *node)
{
	unlink_hnode(node);
	node->next = static_cast<hlist_node *>(LIST_POISON1);
	node->pprev = static_cast<hlist_node **>(LIST_POISON2);
}

void hlist_del_init(hlist_node *node)
{
	if (hlist_unhashed(node))
		return;
	unlink_hnode(node);
	INIT_HLIST_NODE(node);
}

void hlist_add_head(hlist_node *node, hlist_head *head)
{
	hlist_node *first = head->first;

	node->next = first;
	if (first)
		first->pprev = &node->next;
	head->first = node;
	node->pprev = &head->first;
}

// next must already be on a chain. If it was the first node, its pprev is the head's first, so the
// last store updates the head without it being passed in.
void hlist_add_before(hlist_node *node, hlist_node *next)
{
	node->pprev = next->pprev;
	node->next = next;
	next->pprev = &node->next;
	*node->pprev = node;
}

// Here next is the node being inserted, and node is the one already on the chain.
void hlist_add_after(hlist_node *node, hlist_node *next)
{
	next->next = node->next;
	node->next = next;
	next->pprev = &node->next;
	if (next->next)
		next->next->pprev = &next->next;
}

// Pointing pprev at the node's own next makes it count as hashed, and a later hlist_del writes
// into the node itself instead of through a null pointer.
void hlist_add_fake(hlist_node *node)
{
	node->pprev = &node->next;
}

void hlist_move_list(hlist_head *old, hlist_head *new_head)
{
	new_head->first = old->first;
	// The first node's pprev still holds the address of the old head's field, and a later removal
	// would write there.
	if (new_head->first)
		new_head->first->pprev = &new_head->first;
	old->first = nullptr;
}

} // extern "C"
