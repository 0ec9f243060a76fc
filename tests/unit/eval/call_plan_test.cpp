// Call plans: what a call reads of a callable in place of its argument
// cache must agree with the cache's entries.
#include <gtest/gtest.h>

#include "runtime/core/stack.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/eval/args_cache.h"
#include "tests/unit/support/load_and_mold.h"
#include "tests/unit/support/stack_fixture.h"

namespace vek {
namespace {

class CallPlans : public test::NativeFrameTest {
protected:
    // The value of the source's last expression.
    static Cell value_of(const char* source) {
        Cell code = test::load_code(source);
        Cell value = *test::result_of(&code, source);
        stack::pop(1);
        return value;
    }

    // The argument takes exactly the datatypes its cache entry's typeset holds.
    static void expect_types_of_entry(const Cell* callable, const eval::PlanArgument& argument, const char* source) {
        const Cell* entry = node_buffer(eval::args_cache(callable))->cells() + argument.cache_index;
        for (uint32_t type = 0; type < TYPE_COUNT; type++)
            EXPECT_EQ(eval::takes_type(argument, type), typeset::contains(entry, type))
                << source << ": entry " << argument.cache_index << ", type " << type;
    }
};

// Leading arguments and the refinements' arguments alike, of types spread
// over the whole range of ids, of functions and of natives and actions.
TEST_F(CallPlans, ArgumentTypesAreTheTypesetsOfTheCache) {
    const char* sources[] = {
        "func [a [integer! string! block!] b [any-word! none!] /r c [number! pair! date!] d] []",
        "func [a [any-type!] /r b [unset! error!] /s /t c [any-string! binary! bitset!]] []",
        "func ['a [word! path!] :b /r 'c [lit-word! event!]] []",
        ":find",
        ":copy",
        ":append",
    };
    for (const char* source : sources) {
        Cell callable = value_of(source);
        const eval::CallPlan* plan = eval::path_plan(&callable);
        ASSERT_NE(plan, nullptr) << source;
        for (uint32_t i = 0; i < plan->arity; i++) expect_types_of_entry(&callable, eval::plan_arguments(plan)[i], source);
        const eval::PlanRefinement* refinements = eval::plan_refinements(plan);
        for (uint32_t r = 0; r < plan->refinements; r++)
            for (uint32_t k = 0; k < refinements[r].arity; k++)
                expect_types_of_entry(&callable, eval::refinement_arguments(plan)[refinements[r].first + k], source);
    }
}

}  // namespace
}  // namespace vek
