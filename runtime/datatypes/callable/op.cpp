/*
 * Turns a callable value into an op! whose header keeps the source's type above SOURCE_SHIFT, so
 * that unwrap can give back the callable it came from. For function and routine sources, make_from
 * saves the source cell in the source's internal block, and unwrap reads that copy back. Every
 * other source is restored by putting its type back into the header. init registers these makers
 * and text forms for op!.
 */
#include "runtime/datatypes/callable/op.h"

#include "runtime/actions/dispatch.h"
#include "runtime/core/fixed_words.h"
#include "runtime/core/raise.h"
#include "runtime/core/registry.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/callable/callable.h"
#include "runtime/datatypes/callable/native.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/word/symbol.h"
#include "runtime/datatypes/word/word.h"
#include "runtime/eval/evaluator.h"

namespace vek::op {

namespace {

bool holds_source_copy(uint32_t type) { return type == TYPE_FUNCTION || type == TYPE_ROUTINE; }

bool is_refinement(const Cell* value, fixed_words::Ref name) {
    return symbol::resolve(word::symbol(value)) == symbol::resolve(word::symbol(fixed_words::refinement(name)));
}

}  // namespace

Cell* unwrap(const Cell* op, Cell* out) {
    uint32_t source = source_type(op);
    // Internal blocks are shared, so this copy is the cell make_from stored, not the op!'s own
    // cell.
    if (holds_source_copy(source)) return copy_cell(callable::read_internal(op) + INTERNAL_SOURCE, out);
    *out = *op;
    // Replacing the whole header drops the op! type and SOURCE_SHIFT bits, leaving only the source
    // type.
    out->header = source;
    return out;
}

// Accepts only specs with exactly two argument words, where a lit-word or get-word comes after at
// least one plain word. For example, [a b] passes, [:a b] fails at once, and [a b c] fails on the
// count. A refinement ends the scan and passes only as local or extern.
bool valid_spec(Node spec_value) {
    const SeriesBuffer* buffer = read_node_buffer(spec_value);
    uint32_t count = 0;
    bool plain_seen = false;
    for (const Cell* value = buffer->cells(); value < buffer->cells_tail(); value++) {
        switch (cell_type(value)) {
        case TYPE_WORD:
            plain_seen = true;
            count++;
            break;
        case TYPE_LIT_WORD:
        case TYPE_GET_WORD:
            if (!plain_seen) return false;
            count++;
            break;
        case TYPE_REFINEMENT:
            return count == 2 && (is_refinement(value, fixed_words::Ref::local) ||
                                  is_refinement(value, fixed_words::Ref::extern_));
        case TYPE_SET_WORD:
            return count == 2;
        default:
            break;
        }
    }
    return count == 2;
}

Cell* make_from(Cell* result, const Cell* source) {
    uint32_t type = cell_type(source);
    if (!is_callable(type)) {
        Cell datatype = datatype::cell(type);
        fire(err::script::invalid_type, &datatype);
    }
    if (!valid_spec(callable::spec_node(source))) fire(err::script::bad_op_spec);
    Cell made = *source;
    // This writes into the source's internal block, which unwrap later reads through the op!.
    if (holds_source_copy(type)) callable::internal(source)[INTERNAL_SOURCE] = *source;
    made.header = TYPE_OP | (type << SOURCE_SHIFT);
    // The op! takes the evaluator's inline tag for its source, not for op!.
    set_inline_tag(&made, eval::inline_tag_for(source));
    *result = made;
    return result;
}

Cell* push(const Cell* source) {
    Cell made{};
    make_from(&made, source);
    return stack::push(&made);
}

namespace {

// make op! source.
Cell* make(Cell* result, const Cell* spec_value, uint32_t) { return make_from(result, spec_value); }

// form: "?op?". mold: "make op! ", then "func " and the molded spec and body
// for a function! source, else "[" the molded spec "]". compare as
// native!'s, among op! values.
void form(const Cell*, text::Sink& out) { out.append("?op?"); }

void mold(const Cell* value, text::Sink& out, bool only) {
    if (source_type(value) != TYPE_FUNCTION) {
        // This opening bracket pairs with "make op! [" for any source that is not a function.
        native::mold_made("make op! [", value, out, only);
        return;
    }
    out.append("make op! ");
    Cell function{};
    // The function rebuilt by unwrap is molded whole, so the output reads "make op! func ...".
    unwrap(value, &function);
    actions::mold(&function, out, only);
}

int32_t compare(const Cell* value1, const Cell* value2, int32_t op) {
    return native::compare_positions(value1, value2, op);
}

}  // namespace

void init() {
    using namespace registry;
    register_type(TYPE_OP, Row()
        .set<SLOT_MAKE>(make)
        .inherit<SLOT_REFLECT>()
        .set<SLOT_FORM>(form)
        .set<SLOT_MOLD>(mold)
        .set<SLOT_COMPARE>(compare));
}

}  // namespace vek::op
