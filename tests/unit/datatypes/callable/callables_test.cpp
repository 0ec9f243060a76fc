/*
 * Tests the callable datatypes: function specs are validated and their locals collected; functions
 * are built by make and by function::make_value; natives and actions are made from a spec plus a
 * table position; ops wrap actions and functions; routines are registered by name. Form, mold,
 * compare and reflect are then checked over all of them. The helpers build values through
 * actions::make from loaded text. SetUp makes integer!, block! and float! resolve to their
 * datatypes, so type blocks in specs can be checked. Several makers leave their result on the data
 * stack, so the fixture saves the stack top in SetUp and restores it in TearDown to keep those
 * pushes from carrying into later tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "runtime/actions/dispatch.h"
#include "runtime/core/fixed_words.h"
#include "runtime/core/raise.h"
#include "runtime/core/stack.h"
#include "runtime/core/system.h"
#include "runtime/datatypes/block/block.h"
#include "runtime/datatypes/callable/action.h"
#include "runtime/datatypes/callable/callable.h"
#include "runtime/datatypes/callable/function.h"
#include "runtime/datatypes/callable/native.h"
#include "runtime/datatypes/callable/op.h"
#include "runtime/datatypes/callable/routine.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/number/integer.h"
#include "runtime/datatypes/word/context.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "tests/unit/support/cycle_guard_fixture.h"
#include "tests/unit/support/load_and_mold.h"
#include "tests/unit/support/support.h"

namespace vek {
namespace {

using test::formed;
using test::load_one;
using test::molded;

Cell made(uint32_t type, std::string_view spec_value) {
    // The datatype cell serves as make's prototype and selects which type is built from the loaded
    // spec value.
    Cell result{TYPE_DATATYPE, type, 0, 0};
    Cell given = load_one(spec_value);
    return *actions::make(&result, &given);
}

Cell func(std::string_view spec_and_body) { return made(TYPE_FUNCTION, spec_and_body); }

Cell op_of(const Cell& source) {
    Cell result{TYPE_DATATYPE, TYPE_OP, 0, 0};
    // make of op! takes the callable to wrap as its argument.
    return *actions::make(&result, &source);
}

Cell reflected(Cell value, const char* field) {
    // reflect writes its answer over the value passed in, so the local copy is returned as the
    // answer.
    actions::reflect(&value, symbol::make(field));
    return value;
}

class Callables : public test::CycleGuardTest {
protected:
    void SetUp() override {
        CycleGuardTest::SetUp();
        // Makers in these tests push values on the data stack without popping them; TearDown
        // resets the top to this saved position.
        saved_top_ = stack::top;
        // Type words stand for their datatypes, as once the boot has bound them.
        for (uint32_t type : {TYPE_INTEGER, TYPE_BLOCK, TYPE_FLOAT}) {
            Cell datatype{TYPE_DATATYPE, type, 0, 0};
            context::set_global(symbol::make(registry::name_table[type].name), &datatype);
        }
    }
    void TearDown() override {
        stack::top = saved_top_;
        CycleGuardTest::TearDown();
    }

private:
    Cell* saved_top_ = nullptr;
};

TEST_F(Callables, SpecValidation) {
    struct Row {
        const char* spec_value;
        uint32_t error;  // 0: accepted
    };
    // As the rows show, return: must follow the last argument and come before /local, appear once
    // and take a block. Only plain words may follow /local, and a refinement takes no type block.
    // Duplicate names are found with case folded, even between a word and a refinement. An unset
    // type word raises no_value, and a non-word in a type block raises invalid_type_spec.
    const Row rows[] = {
        {"[a [integer!] b \"doc\" /only c return: [block!]]", 0},
        {"[a /local b c]", 0},
        {"[a :b 'c /ref d \"doc\" /local e]", 0},
        {"[return: [integer!] /local x]", 0},
        {"[\"doc\" a [integer! block!] \"doc\"]", 0},
        {"[a \"doc\" [integer!]]", error_code(err::script::bad_func_def)},
        {"[return: [integer!] a]", error_code(err::script::bad_func_def)},
        {"[a return: [integer!] return: [integer!]]", error_code(err::script::bad_func_def)},
        {"[a return: integer!]", error_code(err::script::bad_func_def)},
        {"[a return: [integer!] b]", error_code(err::script::bad_func_def)},
        {"[a /local b /ref]", error_code(err::script::bad_func_def)},
        {"[a /local :b]", error_code(err::script::bad_func_def)},
        {"[a /local b return: [integer!]]", error_code(err::script::bad_func_def)},
        {"[a /ref [integer!]]", error_code(err::script::bad_func_def)},
        {"[a: b]", error_code(err::script::bad_func_def)},
        {"[a 1]", error_code(err::script::bad_func_def)},
        {"[[1] a]", error_code(err::script::bad_func_def)},
        {"[a a]", error_code(err::script::dup_vars)},
        {"[a /a]", error_code(err::script::dup_vars)},
        {"[A a]", error_code(err::script::dup_vars)},
        {"[a /local b b]", error_code(err::script::dup_vars)},
        {"[a [type-word-never-set]]", error_code(err::script::no_value)},
        {"[a [1]]", error_code(err::script::invalid_type_spec)},
    };
    for (const Row& row : rows) {
        Cell spec_value = load_one(row.spec_value);
        EXPECT_EQ(test::raised([&] { function::validate_spec(&spec_value); }), row.error) << row.spec_value;
    }
    // A leading block of flags is read for trace or no-trace; validate_spec answers the matching
    // flag, which make also puts in the function's header.
    Cell traced = load_one("[[trace] a]");
    Cell quiet = load_one("[[no-trace other] a]");
    EXPECT_EQ(function::validate_spec(&traced), function::FLAG_TRACE);
    EXPECT_EQ(function::validate_spec(&quiet), function::FLAG_NO_TRACE);
    EXPECT_EQ(func("[[[trace] a] []]").header, TYPE_FUNCTION | function::FLAG_TRACE);
}

TEST_F(Callables, CollectLocals) {
    struct Row {
        const char* spec_value;
        const char* body;
        const char* result;
    };
    // Set-words and the words of foreach, repeat and remove-each become locals, nested blocks and
    // parens included. local: itself, names under /extern, names already in the spec and a
    // refinement's own name are left out. Case is folded, so G: matches 'g, and h: with H: gives a
    // single h.
    const Row rows[] = {
        {"[a]", "[b: 1 foreach [c d] x [] repeat e 3 [] f: 2]", "[a /local b c d e f]"},
        {"[a]", "[local: 1]", "[a]"},
        {"[a /extern b]", "[b: 1 c: 2]", "[a /local c]"},
        {"[a /extern b /local x]", "[y: 1 x: 2]", "[a /local x y]"},
        {"[a /local b]", "[b: 1 (c: 2) [d: 3 [c: 4]]]", "[a /local b c d]"},
        {"[A 'g]", "[a: 1 G: 2 h: 3 H: 4]", "[A 'g /local h]"},
        {"[]", "[remove-each w s [] foreach [x :y] s [] foreach :z s [] repeat q: 2 []]", "[/local w x y q]"},
        {"[/only]", "[only: 1]", "[/only]"},
    };
    for (const Row& row : rows) {
        Cell spec_value = load_one(row.spec_value);
        Cell body = load_one(row.body);
        function::collect_locals(&spec_value, &body);
        EXPECT_EQ(molded(spec_value), row.result) << row.spec_value << " " << row.body;
    }

    Cell spec_value = load_one("[a /extern b 1]");
    Cell body = load_one("[c: 1]");
    // A non-word after /extern raises bad_func_extern.
    EXPECT_EQ(test::raised([&] { function::collect_locals(&spec_value, &body); }), error_code(err::script::bad_func_extern));

    // A body that holds itself is walked once.
    Cell looped = load_one("[d: 1]");
    block::rs_append(&looped, &looped);
    Cell open = load_one("[]");
    function::collect_locals(&open, &looped);
    EXPECT_EQ(molded(open), "[/local d]");
}

TEST_F(Callables, LocalSlots) {
    Cell spec_value = load_one("[a /r b /local c d]");
    EXPECT_EQ(function::count_locals(&spec_value, 0, false), 3);
    EXPECT_EQ(function::count_locals(&spec_value, 3, true), 3);
    Cell none_local = load_one("[a /r b]");
    // With no /local in the spec the answer is 0, or -1 when the last argument is true.
    EXPECT_EQ(function::count_locals(&none_local, 0, false), 0);
    EXPECT_EQ(function::count_locals(&none_local, 0, true), -1);

    Cell* before = stack::top;
    // init_locals(3) pushes three cells, a false logic and then two nones; a count of zero pushes
    // nothing.
    function::init_locals(3);
    ASSERT_EQ(stack::top - before, 3);
    EXPECT_EQ(before[0].header, uint32_t(TYPE_LOGIC));
    EXPECT_FALSE(logic::get(&before[0]));
    EXPECT_EQ(cell_type(&before[1]), uint32_t(TYPE_NONE));
    EXPECT_EQ(cell_type(&before[2]), uint32_t(TYPE_NONE));
    function::init_locals(0);
    EXPECT_EQ(stack::top - before, 3);
}

TEST_F(Callables, FunctionValue) {
    Cell source = load_one("[[a /b c] [a: [c] (c)]]");
    Cell result{TYPE_DATATYPE, TYPE_FUNCTION, 0, 0};
    Cell f = *actions::make(&result, &source);
    ASSERT_EQ(cell_type(&f), uint32_t(TYPE_FUNCTION));

    Node context = function::context_node(&f);
    // The context holds a, b and c, lives on the stack and records f as its owner.
    EXPECT_EQ(context::word_count(context::cell_of(context)), 3u);
    EXPECT_TRUE(context::on_stack(context::cell_of(context)));
    EXPECT_EQ(std::memcmp(context::owner_of(context), &f, sizeof(Cell)), 0);

    // The body is a deep copy bound to the context; the source is untouched.
    Cell body = *function::body(&f);
    Cell original = *(block::rs_head(&source) + 1);
    EXPECT_NE(series_node(&body), series_node(&original));
    EXPECT_NE(series_node(&block::rs_head(&body)[1]), series_node(&block::rs_head(&original)[1]));
    EXPECT_EQ(word::context(&block::rs_head(&body)[0]), context);
    Cell inner = block::rs_head(&body)[1];
    EXPECT_EQ(word::context(&block::rs_head(&inner)[0]), context);
    EXPECT_NE(word::context(&block::rs_head(&original)[0]), context);

    const Cell* cells = function::internal(&f);
    // The four internal slots start unset after a plain make.
    for (uint32_t i : {function::INTERNAL_ARGS_CACHE, function::INTERNAL_CODE, function::INTERNAL_OP_SOURCE,
                       function::INTERNAL_EXTRA})
        EXPECT_EQ(cell_type(cells + i), uint32_t(TYPE_UNSET)) << i;

    // The maker's code and integer are kept; a spec not at its head is
    // copied from there; a given context is used as it is.
    Cell spec_value = load_one("[x y z]");
    set_series_index(&spec_value, 1);
    // With no body and a given context, make_value answers that context and pushes the new
    // function; 7 lands in the code slot and 12 in the extra slot.
    Node given = function::make_value(&spec_value, nullptr, context, 7, 12, 0);
    Cell g = stack::top[-1];
    EXPECT_EQ(given, context);
    EXPECT_EQ(function::context_node(&g), context);
    EXPECT_EQ(molded(reflected(g, "spec")), "[y z]");
    EXPECT_EQ(integer::get(function::internal(&g) + function::INTERNAL_CODE), 7);
    EXPECT_EQ(integer::get(function::internal(&g) + function::INTERNAL_EXTRA), 12);
    EXPECT_EQ(cell_type(function::body(&g)), uint32_t(TYPE_NONE));

    // The rejected values are a spec with no body, a body that is not a block, a spec that is not
    // a block, and a value that is not a block at all.
    for (const char* bad : {"[[a]]", "[[a] 1]", "[a []]", "1"}) {
        Cell argument = load_one(bad);
        Cell prototype{TYPE_DATATYPE, TYPE_FUNCTION, 0, 0};
        EXPECT_EQ(test::raised([&] { actions::make(&prototype, &argument); }), error_code(err::script::bad_func_def))
            << bad;
    }
}

// The make argument of the native or action at that code with its own spec.
std::string own_make_arg(uint32_t type, uint32_t code) {
    // own_spec gives the entry's own spec, so a row built from it is expected to be accepted.
    Cell own{};
    EXPECT_TRUE(native::own_spec(type, code, &own));
    return "[" + molded(own) + " " + std::to_string(code) + "]";
}

TEST_F(Callables, NativeAndActionPositions) {
    struct Row {
        uint32_t type;
        std::string spec_value;
        bool accepted;
    };
    // Positions count from 1, so 0 and negatives are refused, and the argument must be exactly a
    // spec block followed by an integer.
    const Row rows[] = {
        {TYPE_NATIVE, own_make_arg(TYPE_NATIVE, 1), true},
        {TYPE_NATIVE, own_make_arg(TYPE_NATIVE, natives::NATIVE_COUNT), true},
        {TYPE_NATIVE, "[[x] 0]", false},   {TYPE_NATIVE, "[[x] 108]", false},
        {TYPE_NATIVE, "[[x] 121]", false}, {TYPE_NATIVE, "[[x] -1]", false},
        {TYPE_ACTION, own_make_arg(TYPE_ACTION, 1), true},
        {TYPE_ACTION, own_make_arg(TYPE_ACTION, 6), true},
        {TYPE_ACTION, own_make_arg(TYPE_ACTION, 10), true},
        {TYPE_ACTION, own_make_arg(TYPE_ACTION, 62), true},
        {TYPE_ACTION, "[[x] 7]", false},   {TYPE_ACTION, "[[x] 9]", false},
        {TYPE_ACTION, "[[x] 63]", false},  {TYPE_ACTION, "[[x] 0]", false},
        {TYPE_NATIVE, "[[x] 1 2]", false}, {TYPE_NATIVE, "[[x]]", false},
        {TYPE_NATIVE, "[x 1]", false},     {TYPE_ACTION, "[[x] 1.0]", false},
        {TYPE_NATIVE, "[x]", false},
        // The spec takes only what the entry reads: the same arguments and
        // refinements in order and kind, names and doc strings free, each
        // argument's types among the entry's (if: cond [any-type!] then-blk
        // [block!]; append: series value /part length /only /dup count
        // [integer!]).
        {TYPE_NATIVE, "[[\"doc\" c [any-type!] \"then\" t [block!]] 1]", true},
        {TYPE_NATIVE, "[[c [logic! none!] t [block!]] 1]", true},
        {TYPE_NATIVE, "[[] 1]", false},
        {TYPE_NATIVE, "[[c [any-type!] t [block!] u] 1]", false},
        {TYPE_NATIVE, "[[c t [integer!]] 1]", false},
        {TYPE_NATIVE, "[[c [any-type!] t] 1]", false},
        {TYPE_NATIVE, "[[c [any-type!] 't [block!]] 1]", false},
        {TYPE_NATIVE, "[[c [any-type!] t [block!] /local x] 1]", false},
        {TYPE_NATIVE, "[[c [any-type!] t [block!] return: [block!]] 1]", false},
        {TYPE_ACTION, "[[s v /p n /o /d count [integer!]] 25]", true},
        {TYPE_ACTION, "[[] 25]", false},
        {TYPE_ACTION, "[[s v /p n /o /d count] 25]", false},
        {TYPE_ACTION, "[[s v /p n /d count [integer!] /o] 25]", false},
        {TYPE_ACTION, "[[s v /p n /o /d count [integer!] /x] 25]", false},
    };
    for (const Row& row : rows) {
        uint32_t code = test::raised([&] { made(row.type, row.spec_value); });
        EXPECT_EQ(code, row.accepted ? 0 : error_code(err::script::bad_make_arg)) << row.type << " " << row.spec_value;
    }

    Cell native = made(TYPE_NATIVE, "[[cases [block!] /all] 19]");
    EXPECT_EQ(native::position(&native), 19u);
    // Positions count from 1, so position 19 reads entry 18 of the table.
    EXPECT_EQ(native::entry(&native), natives::table[18]);
    Cell refinement = load_one("/all");
    const Cell* spec_words = context::cell_of(native::context_node(&native));
    // The refinement /all is a word of the native's context, and the args cache is left unset.
    EXPECT_GE(context::find_word(spec_words, word::symbol(&refinement), true), 0);
    EXPECT_EQ(cell_type(callable::args_cache(&native)), uint32_t(TYPE_UNSET));

    Cell action = made(TYPE_ACTION, "[[series value /part length /only /dup count [integer!]] 25]");
    EXPECT_EQ(action::slot(&action), 25u);
    // Reflecting body on an action answers its slot as an integer.
    Cell slot = reflected(action, "body");
    EXPECT_EQ(integer::get(&slot), 25);
}

TEST_F(Callables, Operators) {
    Cell add = made(TYPE_ACTION, "[[a b] 11]");
    Cell plus = op_of(add);
    // The op header records its source's type above SOURCE_SHIFT, and unwrap gives back the source
    // cell byte for byte.
    EXPECT_EQ(plus.header, TYPE_OP | (TYPE_ACTION << op::SOURCE_SHIFT));
    Cell unwrapped;
    op::unwrap(&plus, &unwrapped);
    EXPECT_EQ(std::memcmp(&unwrapped, &add, sizeof(Cell)), 0);

    Cell f = func("[[[trace] a b] [a]]");
    Cell infix = op_of(f);
    op::unwrap(&infix, &unwrapped);
    EXPECT_EQ(std::memcmp(&unwrapped, &f, sizeof(Cell)), 0);
    // Reflecting body through the op reaches the wrapped function's body.
    EXPECT_EQ(molded(reflected(infix, "body")), "[a]");

    struct Row {
        const char* function;
        uint32_t error;
    };
    // An op needs exactly two arguments: the first a plain word, the second a plain word or
    // get-word. Locals, return: and doc strings may be added, but a refinement may not.
    const Row rows[] = {
        {"[[a b] []]", 0},
        {"[[a :b] []]", 0},
        {"[[a b /local c] []]", 0},
        {"[[a b return: [integer!]] []]", 0},
        {"[[\"doc\" a [integer!] b] []]", 0},
        {"[[a] []]", error_code(err::script::bad_op_spec)},
        {"[[a b c] []]", error_code(err::script::bad_op_spec)},
        {"[['a b] []]", error_code(err::script::bad_op_spec)},
        {"[[:a b] []]", error_code(err::script::bad_op_spec)},
        {"[[a b /only] []]", error_code(err::script::bad_op_spec)},
        {"[[a /local b c] []]", error_code(err::script::bad_op_spec)},
    };
    for (const Row& row : rows) {
        Cell source = func(row.function);
        EXPECT_EQ(test::raised([&] { op_of(source); }), row.error) << row.function;
    }
    // A non-callable and an op are both refused with invalid_type.
    for (const Cell& source : {load_one("1"), plus}) {
        EXPECT_EQ(test::raised([&] { op_of(source); }), error_code(err::script::invalid_type));
    }
}

TEST_F(Callables, FormAndMold) {
    Cell f = func("[[a b] [a + b]]");
    Cell routine_spec = load_one("[a [integer!]]");
    // make_value pushes the routine, so it is read from the top before the next one is made.
    routine::make_value(&routine_spec, nullptr, 1, 0, false);
    Cell r = stack::top[-1];
    Cell body = load_one("[x]");
    routine::make_value(&routine_spec, &body, 1, 0, false);
    Cell r_body = stack::top[-1];
    struct Row {
        Cell value;
        const char* form;
        const char* mold;
    };
    // Form shows only the type name. Mold of a native or action leaves out its position, and an op
    // molds as make op! around its source. A function keeps its body's line breaks and writes none
    // when it has no body.
    const Row rows[] = {
        {made(TYPE_NATIVE, "[[cases [block!] /all] 19]"), "?native?", "make native! [[cases [block!] /all]]"},
        {made(TYPE_ACTION, "[[a b] 11]"), "?action?", "make action! [[a b]]"},
        {op_of(made(TYPE_ACTION, "[[a b] 11]")), "?op?", "make op! [[a b]]"},
        {op_of(f), "?op?", "make op! func [a b][a + b]"},
        {f, "?function?", "func [a b][a + b]"},
        {func("[[a] [\n    a\n]]"), "?function?", "func [a][\n    a\n]"},
        {r, "?routine?", "routine [a [integer!]] none"},
        {r_body, "?routine?", "routine [a [integer!]][x]"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(formed(row.value), row.form);
        EXPECT_EQ(molded(row.value), row.mold);
    }
    Cell no_body_spec = load_one("[a]");
    function::make_value(&no_body_spec, nullptr, Node::none, 0, 0, 0);
    EXPECT_EQ(molded(stack::top[-1]), "func [a] none");
}

TEST_F(Callables, Compare) {
    Cell native1 = made(TYPE_NATIVE, "[[a [block!]] 4]");
    Cell native2 = made(TYPE_NATIVE, "[[a [block!]] 5]");
    Cell action = made(TYPE_ACTION, "[[a b] 3]");
    Cell f1 = func("[[a] []]");
    Cell f2 = func("[[a] []]");
    using actions::COMP_EQUAL;
    EXPECT_EQ(actions::compare_values(&native1, &native1, COMP_EQUAL), 0);
    // Natives order by position: 4 sorts before 5, and 5 against 4 under COMP_SAME answers 1.
    EXPECT_EQ(actions::compare_typed(&native1, &native2, actions::COMP_SORT), -1);
    EXPECT_EQ(actions::compare_typed(&native2, &native1, actions::COMP_SAME), 1);
    // -2 marks pairs that cannot be compared: different callable kinds, and ordering codes on
    // natives or functions.
    EXPECT_EQ(actions::compare_typed(&native1, &action, COMP_EQUAL), -2);
    EXPECT_EQ(actions::compare_typed(&native1, &native2, actions::COMP_LESSER), -2);
    EXPECT_EQ(actions::compare_typed(&f1, &f1, COMP_EQUAL), 0);
    // Two functions made from the same text are not equal, and swapping them flips the sign.
    EXPECT_NE(actions::compare_typed(&f1, &f2, COMP_EQUAL), 0);
    EXPECT_EQ(actions::compare_typed(&f1, &f2, COMP_EQUAL), -actions::compare_typed(&f2, &f1, COMP_EQUAL));
    EXPECT_EQ(actions::compare_typed(&f1, &native1, COMP_EQUAL), -2);
    EXPECT_EQ(actions::compare_typed(&f1, &f1, actions::COMP_GREATER), -2);
}

TEST_F(Callables, Reflect) {
    Cell native = made(TYPE_NATIVE, "[[cases [block!] /all] 19]");
    EXPECT_EQ(molded(reflected(native, "spec")), "[cases [block!] /all]");
    Cell position = reflected(native, "body");
    EXPECT_EQ(integer::get(&position), 19);

    Cell f = func("[[a /b] [a]]");
    Cell words1 = reflected(f, "words");
    Cell words2 = reflected(f, "words");
    EXPECT_EQ(molded(words1), "[a b]");
    // Each words reflection builds a new block whose words are bound to the function's context.
    EXPECT_NE(series_node(&words1), series_node(&words2));
    EXPECT_EQ(word::context(block::rs_head(&words1)), function::context_node(&f));
    EXPECT_EQ(molded(reflected(f, "body")), "[a]");
    // The words block is made in a C++ local: over a stack full of set bits
    // it carries no flag, such as the new-line flag that mold shows when
    // the block is put in another.
    test::dirty_stack();
    EXPECT_EQ(reflected(f, "words").header, uint32_t(TYPE_BLOCK));

    for (const Cell& value : {native, f}) {
        // An unknown field raises not_done, as does words on a native.
        EXPECT_EQ(test::raised([&] { reflected(value, "foo"); }), error_code(err::internal::not_done));
    }
    EXPECT_EQ(test::raised([&] { reflected(native, "words"); }), error_code(err::internal::not_done));
}

// Routine body for the test: reads the integer member of its first argument and answers it plus
// one.
routine::Arg add_one(const routine::Arg* args) { return routine::Arg{.integer = args[0].integer + 1}; }

TEST_F(Callables, Routines) {
    struct Row {
        const char* spec_value;
        uint32_t arity;
    };
    const Row rows[] = {
        {"[a [integer!] b [float!]]", 2},
        {"[a [integer!] /r c [integer!]]", 1},
        {"[\"doc\" a 'b :c return: [integer!]]", 3},
        {"[/local x y]", 0},
        {"[]", 0},
    };
    for (const Row& row : rows) {
        Cell spec_value = load_one(row.spec_value);
        // Arity counts the arguments before the first refinement or /local, whatever their kind,
        // so doc strings and return: add nothing.
        EXPECT_EQ(routine::count_arity(&spec_value), row.arity) << row.spec_value;
        // Passing true as the last argument makes a routine that takes cells, which takes_cells
        // then reports.
        routine::make_value(&spec_value, nullptr, 1, 0, true);
        Cell made_routine = stack::top[-1];
        EXPECT_EQ(routine::arity(&made_routine), row.arity) << row.spec_value;
        EXPECT_TRUE(routine::takes_cells(&made_routine));
    }

    // register_fn answers the new routine's index; find gives it back by name, or 0 for a name
    // never registered.
    uint32_t index = routine::register_fn("callables-test-add-one", add_one, "a [integer!]");
    EXPECT_EQ(routine::find("callables-test-add-one"), index);
    EXPECT_EQ(routine::find("callables-test-missing"), 0u);
    routine::Arg argument{.integer = 41};
    EXPECT_EQ(routine::at(index)(&argument).integer, 42);

    Cell spec_value = load_one("[a [integer!]]");
    Cell name = load_one("callables-test-add-one");
    Cell missing = load_one("callables-test-missing");
    // boot_phase is saved and restored around the declare calls: outside the boot, declare raises
    // routines, and during it an unregistered name raises bad_make_arg.
    bool was_booting = boot_phase;
    boot_phase = false;
    EXPECT_EQ(test::raised([&] { routine::declare(&spec_value, &name, 11, false); }),
              error_code(err::internal::routines));
    boot_phase = true;
    EXPECT_EQ(test::raised([&] { routine::declare(&spec_value, &missing, 11, false); }),
              error_code(err::script::bad_make_arg));
    // The declared routine is found by name; passing false leaves takes_cells false, and 11 lands
    // in the extra slot.
    Cell declared = *routine::declare(&spec_value, &name, 11, false);
    boot_phase = was_booting;
    EXPECT_EQ(routine::index(&declared), index);
    EXPECT_EQ(routine::arity(&declared), 1u);
    EXPECT_FALSE(routine::takes_cells(&declared));
    EXPECT_EQ(integer::get(function::internal(&declared) + function::INTERNAL_EXTRA), 11);
    EXPECT_EQ(molded(reflected(declared, "spec")), "[a [integer!]]");
}

}  // namespace
}  // namespace vek
