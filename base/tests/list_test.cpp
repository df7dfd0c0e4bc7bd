// List primitives: every operation is checked against a model of the
// expected order, with the link invariants walked after each step.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base_list.h"

namespace {

struct item {
	int id;
	list_head link;
};

// list_del and hlist_del leave these values in the removed node, the first in next and the second
// in prev or pprev.
constexpr uintptr_t kPoison1 = 0x00100100;
constexpr uintptr_t kPoison2 = 0x00200200;

// Walks head's list both ways and returns the ids in forward order, failing
// the test if any next/prev pair disagrees.
std::vector<int> walk(list_head *head)
{
	std::vector<int> ids;
	size_t guard = 0;
	for (list_head *p = head->next; p != head; p = p->next) {
		EXPECT_EQ(p->next->prev, p);
		EXPECT_EQ(p->prev->next, p);
		ids.push_back(list_entry(p, item, link)->id);
		// No list here holds more than 8 entries, so passing 64 means the links run in a loop that
		// misses the head; the walk stops instead of hanging.
		if (++guard > 64) {
			ADD_FAILURE() << "list does not close";
			break;
		}
	}
	EXPECT_EQ(head->next->prev, head);
	EXPECT_EQ(head->prev->next, head);
	std::vector<int> back;
	// Inserting at the front turns the backward walk into forward order, so the two vectors can be
	// compared directly.
	for (list_head *p = head->prev; p != head && back.size() <= 64; p = p->prev)
		back.insert(back.begin(), list_entry(p, item, link)->id);
	EXPECT_EQ(ids, back) << "backward walk differs";
	return ids;
}

void expect_poisoned(const list_head *l)
{
	EXPECT_EQ(reinterpret_cast<uintptr_t>(l->next), kPoison1);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(l->prev), kPoison2);
}

class Lists : public ::testing::Test {
protected:
	// Item links start out linked to themselves, which is why list_empty can also be asked of an
	// entry to see whether it is off any list.
	void SetUp() override
	{
		INIT_LIST_HEAD(&a);
		INIT_LIST_HEAD(&b);
		for (int i = 0; i < 8; i++) {
			items[i].id = i;
			INIT_LIST_HEAD(&items[i].link);
		}
	}
	list_head *L(int i) { return &items[i].link; }
	list_head a, b;
	item items[8];
};

// One step of a scenario: the operation and the orders it must leave.
struct step {
	const char *what;
	void (*op)(Lists &t);
	std::vector<int> a, b;
};

// Lets run() build the fixture as an ordinary object and reach its protected members. The
// framework does not drive this object, so init() calls SetUp, and TestBody is defined because the
// base class leaves it pure virtual.
class ListsScenario : public Lists {
public:
	list_head *la() { return &a; }
	list_head *lb() { return &b; }
	list_head *item_link(int i) { return L(i); }
	void init() { SetUp(); }
	void TestBody() override {}
};

// Both lists carry over from step to step, so the expected orders build on the steps before them,
// and inserting or reordering a step changes those that follow.
void run(const std::vector<step> &steps)
{
	ListsScenario t;
	t.init();
	for (const step &s : steps) {
		SCOPED_TRACE(s.what);
		s.op(t);
		EXPECT_EQ(walk(t.la()), s.a);
		EXPECT_EQ(walk(t.lb()), s.b);
	}
}

// The downcast is valid because run() passes a ListsScenario. Commas in body must stay inside
// parentheses, or the preprocessor splits it into extra arguments.
#define OP(body) [](Lists &tt) { auto &t = static_cast<ListsScenario &>(tt); body; }

TEST(ListSequences, AddMoveSpliceCutRotate)
{
	// After a plain list_splice b's head still points at the moved entries, so that step
	// re-initialises it before walk() reads b. Cutting {3, 4, 2, 1, 0} at 2 includes the named
	// entry: b gets {3, 4, 2} and a keeps {1, 0}.
	run({
		{"add 0,1,2 at head: stack order", OP(list_add(t.item_link(0), t.la());
			list_add(t.item_link(1), t.la()); list_add(t.item_link(2), t.la())), {2, 1, 0}, {}},
		{"add_tail 3,4 to b: queue order", OP(list_add_tail(t.item_link(3), t.lb());
			list_add_tail(t.item_link(4), t.lb())), {2, 1, 0}, {3, 4}},
		{"move 1 to front of b", OP(list_move(t.item_link(1), t.lb())), {2, 0}, {1, 3, 4}},
		{"move_tail 2 to b", OP(list_move_tail(t.item_link(2), t.lb())), {0}, {1, 3, 4, 2}},
		{"rotate b", OP(list_rotate_left(t.lb())), {0}, {3, 4, 2, 1}},
		{"splice b after a's head", OP(list_splice(t.lb(), t.la()); INIT_LIST_HEAD(t.lb())),
			{3, 4, 2, 1, 0}, {}},
		{"cut a up to 2 into b", OP(list_cut_position(t.lb(), t.la(), t.item_link(2))),
			{1, 0}, {3, 4, 2}},
		{"splice_tail_init b onto a", OP(list_splice_tail_init(t.lb(), t.la())),
			{1, 0, 3, 4, 2}, {}},
		{"replace 3 by 5", OP(list_replace(t.item_link(3), t.item_link(5))),
			{1, 0, 5, 4, 2}, {}},
		{"replace_init 5 by 6", OP(list_replace_init(t.item_link(5), t.item_link(6));
			EXPECT_TRUE(list_empty(t.item_link(5)))), {1, 0, 6, 4, 2}, {}},
		{"del_init 0", OP(list_del_init(t.item_link(0)); EXPECT_TRUE(list_empty(t.item_link(0)))),
			{1, 6, 4, 2}, {}},
		{"del 6 poisons it", OP(list_del(t.item_link(6)); expect_poisoned(t.item_link(6));
			EXPECT_FALSE(list_empty(t.item_link(6)))), {1, 4, 2}, {}},
		{"cut at head moves nothing", OP(list_cut_position(t.lb(), t.la(), t.la())),
			{1, 4, 2}, {}},
		{"cut at last entry moves all", OP(list_cut_position(t.lb(), t.la(), t.la()->prev)),
			{}, {1, 4, 2}},
		{"splice_init b onto empty a", OP(list_splice_init(t.lb(), t.la())), {1, 4, 2}, {}},
		{"splice_tail empty b changes nothing", OP(list_splice_tail(t.lb(), t.la())),
			{1, 4, 2}, {}},
	});
}

TEST_F(Lists, EmptyAndSingularPredicates)
{
	EXPECT_EQ(list_empty(&a), 1);
	EXPECT_EQ(list_empty_careful(&a), 1);
	EXPECT_EQ(list_is_singular(&a), 0);
	list_rotate_left(&a);
	list_splice(&b, &a);
	list_splice_init(&b, &a);
	EXPECT_EQ(a.next, &a);
	EXPECT_EQ(a.prev, &a);

	list_add(L(0), &a);
	EXPECT_EQ(list_is_singular(&a), 1);
	EXPECT_EQ(list_is_last(L(0), &a), 1);
	list_add_tail(L(1), &a);
	EXPECT_EQ(list_is_singular(&a), 0);
	EXPECT_EQ(list_is_last(L(0), &a), 0);
	EXPECT_EQ(list_is_last(L(1), &a), 1);

	// A head whose prev alone is stale is empty by list_empty only.
	list_head half;
	INIT_LIST_HEAD(&half);
	half.prev = L(0);
	EXPECT_EQ(list_empty(&half), 1);
	EXPECT_EQ(list_empty_careful(&half), 0);
}

TEST_F(Lists, ReplaceLeavesOldLinksAndDelJoinsNeighbours)
{
	list_add_tail(L(0), &a);
	list_add_tail(L(1), &a);
	list_add_tail(L(2), &a);
	// The replaced entry keeps its old links into the list. Calling list_del on entry 1 after this
	// would join 0 and 2 directly and drop 3 from the list.
	list_replace(L(1), L(3));
	EXPECT_EQ(L(1)->next, L(2));
	EXPECT_EQ(L(1)->prev, L(0));
	EXPECT_EQ(walk(&a), (std::vector<int>{0, 3, 2}));

	list_del(L(3));
	EXPECT_EQ(L(0)->next, L(2));
	EXPECT_EQ(L(2)->prev, L(0));
	expect_poisoned(L(3));
}

TEST_F(Lists, CutOnSingularListWithForeignEntryDoesNothing)
{
	list_add(L(0), &a);
	// Entry 5 is not on a, and with a single entry in a the call returns without touching either
	// head.
	list_cut_position(&b, &a, L(5));
	EXPECT_EQ(walk(&a), (std::vector<int>{0}));
	EXPECT_EQ(walk(&b), (std::vector<int>{}));
	list_cut_position(&b, &a, L(0));
	EXPECT_EQ(walk(&a), (std::vector<int>{}));
	EXPECT_EQ(walk(&b), (std::vector<int>{0}));
}

// Hash lists.
struct hitem {
	int id;
	hlist_node node;
};

std::vector<int> hwalk(hlist_head *h)
{
	std::vector<int> ids;
	// pprev holds the address of whichever pointer leads to the node: the head's first for the
	// front node, otherwise the previous node's next.
	hlist_node **expect_pprev = &h->first;
	for (hlist_node *n = h->first; n && ids.size() <= 64; n = n->next) {
		EXPECT_EQ(n->pprev, expect_pprev);
		EXPECT_EQ(*n->pprev, n);
		ids.push_back(hlist_entry(n, hitem, node)->id);
		expect_pprev = &n->next;
	}
	return ids;
}

TEST(HashLists, AddDeleteMove)
{
	hlist_head h = HLIST_HEAD_INIT, g = HLIST_HEAD_INIT;
	hitem it[6];
	for (int i = 0; i < 6; i++) {
		it[i].id = i;
		INIT_HLIST_NODE(&it[i].node);
		EXPECT_EQ(hlist_unhashed(&it[i].node), 1);
	}
	EXPECT_EQ(hlist_empty(&h), 1);

	hlist_add_head(&it[0].node, &h);
	EXPECT_EQ(it[0].node.next, nullptr);
	EXPECT_EQ(it[0].node.pprev, &h.first);
	hlist_add_head(&it[1].node, &h);
	EXPECT_EQ(hwalk(&h), (std::vector<int>{1, 0}));
	// Inserting before the front node needs no head argument, since that node's pprev already
	// reaches h.first.
	hlist_add_before(&it[2].node, &it[1].node);
	EXPECT_EQ(hwalk(&h), (std::vector<int>{2, 1, 0}));
	hlist_add_before(&it[3].node, &it[0].node);
	EXPECT_EQ(hwalk(&h), (std::vector<int>{2, 1, 3, 0}));
	// The argument order flips here: hlist_add_before takes the new node first, hlist_add_after
	// the existing one.
	hlist_add_after(&it[0].node, &it[4].node);
	EXPECT_EQ(hwalk(&h), (std::vector<int>{2, 1, 3, 0, 4}));
	hlist_add_after(&it[2].node, &it[5].node);
	EXPECT_EQ(hwalk(&h), (std::vector<int>{2, 5, 1, 3, 0, 4}));

	hlist_del(&it[2].node);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(it[2].node.next), kPoison1);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(it[2].node.pprev), kPoison2);
	// Unhashed means a null pprev, and the poison is not null, so a node removed by hlist_del
	// still counts as hashed.
	EXPECT_EQ(hlist_unhashed(&it[2].node), 0);
	EXPECT_EQ(hwalk(&h), (std::vector<int>{5, 1, 3, 0, 4}));

	hlist_del_init(&it[4].node);
	EXPECT_EQ(hlist_unhashed(&it[4].node), 1);
	EXPECT_EQ(it[4].node.next, nullptr);
	EXPECT_EQ(hwalk(&h), (std::vector<int>{5, 1, 3, 0}));
	hlist_del_init(&it[4].node); // unhashed: nothing happens
	EXPECT_EQ(it[4].node.pprev, nullptr);

	// The front node's pprev has to change from h.first to g.first, which hwalk(&g) checks.
	hlist_move_list(&h, &g);
	EXPECT_EQ(hlist_empty(&h), 1);
	EXPECT_EQ(hwalk(&g), (std::vector<int>{5, 1, 3, 0}));
	hlist_move_list(&h, &g); // empty source drops the target's content
	EXPECT_EQ(hlist_empty(&g), 1);
}

TEST(HashLists, FakeNodeDeletesToPoisonOnly)
{
	hlist_node n;
	INIT_HLIST_NODE(&n);
	// pprev now refers to the node's own next, so the node counts as hashed without being on a
	// list. Deletion then writes through pprev into the node itself and touches no head.
	hlist_add_fake(&n);
	EXPECT_EQ(hlist_unhashed(&n), 0);
	EXPECT_EQ(n.pprev, &n.next);
	hlist_del(&n);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(n.next), kPoison1);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(n.pprev), kPoison2);
}

} // namespace
