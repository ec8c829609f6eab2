// Pagination and adaptive policies, the adaptive state, and the policy a page and its
// containers answer.
#include "render/container/LayoutPolicy.h"
#include "render/container/RenderDocPage.h"
#include "render/property/tests/PropertyFixture.h"
#include "services/testing/TreeBuilder.h"

using quor::AdaptiveLayoutPolicy;
using quor::Container;
using quor::LayoutPolicy;
using quor::PaginationLayoutPolicy;
using quor::testing::ScaleFitDouble;
using quor::testing::TreeBuilder;

namespace {

// Keeps calling after a refusal, so the answers also show what follows exhaustion.
std::vector<bool> retries(LayoutPolicy &p, int n)
{
    std::vector<bool> out;
    for (int i = 0; i < n; ++i) out.push_back(p.retry());
    return out;
}

// Expects a fresh policy: two retries are granted, the third is refused and marks it exhausted.
// After the reset one more retry is taken, so the caller gets the policy back with one already
// spent.
void expectPaginates(LayoutPolicy &p)
{
    EXPECT_FALSE(p.isExhausted());
    EXPECT_FALSE(p.isRetrying());
    EXPECT_TRUE(p.breaksPages());
    EXPECT_TRUE(p.retry());
    EXPECT_TRUE(p.isRetrying());
    EXPECT_FALSE(p.isExhausted());
    EXPECT_TRUE(p.retry());
    EXPECT_FALSE(p.retry());
    EXPECT_TRUE(p.isExhausted());
    // Exhausted and retrying hold together; only reset clears them.
    EXPECT_TRUE(p.isRetrying());
    p.reset();
    EXPECT_FALSE(p.isExhausted());
    EXPECT_FALSE(p.isRetrying());
    EXPECT_TRUE(p.retry());
}

std::shared_ptr<const quor::Settings> adaptiveSettings(bool on)
{
    auto s = std::make_shared<quor::Settings>();
    s->setAdaptiveLayout(on);
    return s;
}

void refill(quor::__AdaptiveRetryState &state)
{
    quorsdk::TaggedValue v;
    // The length 7 covers the letters without the terminating zero.
    v.assignBytes("pending", 7);  // an owned block
    state.pending().push_back(v);
}

TEST(PaginationTest, RetriesEscalateTwiceThenReset)
{
    PaginationLayoutPolicy p;
    expectPaginates(p);
    EXPECT_TRUE(p.escalate());
    EXPECT_TRUE(p.acceptsMainOverflow());
    EXPECT_TRUE(p.acceptsCrossOverflow());
    EXPECT_TRUE(p.isPaginating());
    quor::OverflowLayoutPolicy overflow;
    // An overflow policy counts as exhausted and retrying from construction, so its very first
    // retry is refused.
    EXPECT_TRUE(overflow.isExhausted());
    EXPECT_TRUE(overflow.isRetrying());
    EXPECT_FALSE(overflow.breaksPages());
    EXPECT_FALSE(overflow.retry());
}

TEST(PaginationTest, AdaptiveOffOrWithoutSettingsEqualsPagination)
{
    // The state's own settings have adaptive layout on and its queue is filled, so only the
    // policy's settings can be what turns the passes off.
    auto state = std::make_shared<quor::__AdaptiveRetryState>(adaptiveSettings(true));
    refill(*state);  // would grant a pass if asked
    AdaptiveLayoutPolicy off(adaptiveSettings(false), state);
    EXPECT_FALSE(off.isAdaptive());
    expectPaginates(off);
    refill(*state);
    AdaptiveLayoutPolicy none(nullptr, state);
    EXPECT_FALSE(none.isAdaptive());
    expectPaginates(none);
    // One entry from each refill is still queued, because neither policy drained it.
    EXPECT_EQ(state->pending().size(), 2u);  // never consulted
}

TEST(PaginationTest, AdaptivePassesKeepTheCountAndEndWithAnEmptyQueue)
{
    auto state = std::make_shared<quor::__AdaptiveRetryState>(adaptiveSettings(true));
    EXPECT_EQ(state->getModeWord(), 1u);
    AdaptiveLayoutPolicy p(adaptiveSettings(true), state);
    ASSERT_TRUE(p.isAdaptive());
    for (int i = 0; i < 3; ++i) {
        // Each adaptive pass needs something pending and empties the queue, so it is refilled
        // every round. The retry count stays at 0, leaving the two counted retries untouched for
        // later.
        refill(*state);
        EXPECT_TRUE(p.retry());
        EXPECT_EQ(p.getRetryCount(), 0);
        EXPECT_TRUE(state->pending().empty());
        EXPECT_EQ(state->getModeWord(), static_cast<uint32_t>(quorsdk::kSym_representation));
    }
    EXPECT_EQ(state->getPassCount(), 3);
    // Nothing pending: the counted retries take over.
    EXPECT_EQ(retries(p, 3), (std::vector<bool>{true, true, false}));

    // Reset zeroes the pass count but the state still reports itself used. Nothing was queued
    // since the last pass, so no further pass is granted.
    state->reset();
    EXPECT_EQ(state->getPassCount(), 0);
    EXPECT_TRUE(state->isUsed());
    EXPECT_FALSE(state->nextPass());

    auto quiet = std::make_shared<quor::__AdaptiveRetryState>(adaptiveSettings(false));
    EXPECT_EQ(quiet->getModeWord(), static_cast<uint32_t>(quorsdk::kSym_representation));
}

TEST(PaginationTest, AdaptivePassesAreCappedPerPage)
{
    auto state = std::make_shared<quor::__AdaptiveRetryState>(adaptiveSettings(true));
    AdaptiveLayoutPolicy p(adaptiveSettings(true), state);
    for (int page = 0; page < 2; ++page) {
        std::vector<bool> answers;
        // The queue is refilled before every call, so only the cap can end the adaptive passes.
        // The three extra calls then get the two counted retries and the refusal.
        for (int i = 0; i < AdaptiveLayoutPolicy::kMaxAdaptivePasses + 3; ++i) {
            refill(*state);
            answers.push_back(p.retry());
        }
        // The state's total runs on across pages while the policy's reset renews the allowance:
        // kMaxAdaptivePasses after the first page, twice that after the second.
        EXPECT_EQ(state->getPassCount(), AdaptiveLayoutPolicy::kMaxAdaptivePasses * (page + 1));
        std::vector<bool> want(AdaptiveLayoutPolicy::kMaxAdaptivePasses, true);
        want.insert(want.end(), {true, true, false});
        EXPECT_EQ(answers, want);
        EXPECT_TRUE(p.isExhausted());
        p.reset();  // the next page gets its passes again
        // Starts the next page with an empty queue, whatever the refills past the cap left in it.
        state->pending().clear();
    }
}

class PagePolicyTest : public quor_test::PropertyTest {};

TEST_F(PagePolicyTest, PagesLendTheirPolicyAndDropIt)
{
    quor::RenderDocPage page(TreeBuilder::list());
    EXPECT_FALSE(page.getLayoutPolicy());
    EXPECT_EQ(page.getLayoutMode(), static_cast<uint32_t>(quorsdk::kSym_representation));
    EXPECT_FALSE(page.isPlaceholder());
    EXPECT_EQ(page.getDrawsDirectly(), -1);

    auto policy = std::make_shared<PaginationLayoutPolicy>();
    // Taken before the page shares the policy. The same count after clearLayoutPolicy proves that
    // neither the page nor the containers below it kept a reference.
    long before = policy.use_count();
    page.setLayoutPolicy(policy);
    Container *box = TreeBuilder::add(&page);
    quor::Container *leaf = TreeBuilder::add(box);
    // The leaf sits two levels down and was given no policy itself, so the answer comes from the
    // page through its parents. It is looked up on each call, hence null once the page clears it.
    EXPECT_EQ(leaf->getLayoutPolicy(), policy);
    EXPECT_EQ(leaf->getPage(), &page);
    page.clearLayoutPolicy();
    EXPECT_EQ(policy.use_count(), before);
    EXPECT_FALSE(leaf->getLayoutPolicy());
    page.setLayoutMode(1);
    page.markPlaceholder();
    EXPECT_EQ(page.getLayoutMode(), 1u);
    EXPECT_TRUE(page.isPlaceholder());
}

TEST_F(PagePolicyTest, ScaleToFitChildrenOverflowAndRootsPaginate)
{
    quor::RenderDocPage page(TreeBuilder::list());
    page.setLayoutPolicy(std::make_shared<PaginationLayoutPolicy>());
    Container *zoom = TreeBuilder::add<ScaleFitDouble>(&page);
    Container *inside = TreeBuilder::add(zoom);
    std::shared_ptr<LayoutPolicy> p = inside->getLayoutPolicy();
    ASSERT_TRUE(p);
    // The page paginates, yet content inside a scale-to-fit container gets the overflow policy, so
    // the nearer ancestor decides.
    EXPECT_TRUE(dynamic_cast<quor::OverflowLayoutPolicy *>(p.get()));

    std::unique_ptr<Container> root(TreeBuilder::add(nullptr));
    // Holding both results at once makes the comparison below sound, as a freed policy's address
    // could be reused. Retries spent on one are not seen by the other.
    std::shared_ptr<LayoutPolicy> a = root->getLayoutPolicy(), b = root->getLayoutPolicy();
    ASSERT_TRUE(dynamic_cast<PaginationLayoutPolicy *>(a.get()));
    EXPECT_NE(a, b);  // a new one each time
    EXPECT_EQ(root->getPage(), nullptr);
}

}  // namespace
