/*
 * Reads a glTF accessor's numbers from the model's buffers. The constructor first checks that
 * every element it could read lies in its buffer view, and the view in its buffer, so no later
 * read goes outside the bytes. The constructor settles the type, component type, stride and start.
 * For a sparse accessor it also reads the replaced element numbers into an ascending vector. Get
 * goes through Base, which binary-searches that vector and reads either the replacement value or
 * the base element (zero without a buffer view). Stored then decodes one component and scales
 * normalized integers. Every problem is raised as EAccessorProblem, naming the accessor, view or
 * buffer.
 */
#include "scene/gltf_accessors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::string Number(uint64_t value) { return std::to_string(value); }

// A component type outside this switch gives 0, which makes an element of no bytes; the
// constructor reaches it only for types its caller listed.
size_t ComponentBytes(int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;  // not one glTF allows
    }
}

const char* ComponentName(int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return "BYTE";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return "UNSIGNED_BYTE";
    case TINYGLTF_COMPONENT_TYPE_SHORT: return "SHORT";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return "UNSIGNED_SHORT";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return "UNSIGNED_INT";
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return "FLOAT";
    default: return "no component type of glTF";
    }
}

const char* TypeName(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return "SCALAR";
    case TINYGLTF_TYPE_VEC2: return "VEC2";
    case TINYGLTF_TYPE_VEC3: return "VEC3";
    case TINYGLTF_TYPE_VEC4: return "VEC4";
    case TINYGLTF_TYPE_MAT2: return "MAT2";
    case TINYGLTF_TYPE_MAT3: return "MAT3";
    case TINYGLTF_TYPE_MAT4: return "MAT4";
    default: return "of no type";
    }
}

// Only scalar and vector types count; the matrix types give 0, and the callers in the room reader
// ask only for SCALAR, VEC2 and VEC3.
int ComponentsOf(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    default: return 0;
    }
}

// Joins names for messages with " or " before the last and ", " before the others: {SCALAR, VEC2,
// VEC3} gives "SCALAR, VEC2 or VEC3", and one name stands alone.
std::string Names(std::initializer_list<int> values, const char* (*name)(int))
{
    std::string text;
    size_t i = 0;
    for (int value : values) {
        if (i > 0)
            text += i + 1 == values.size() ? " or " : ", ";
        text += name(value);
        ++i;
    }
    return text;
}

bool OneOf(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Where `count` elements of `elementBytes` each, `stride` apart from
// `offset` on, end: none when that passes `limit`.
bool FitsIn(uint64_t offset, uint64_t count, uint64_t stride, uint64_t elementBytes, uint64_t limit)
{
    // With no elements only the start must lie within the limit, and it may equal it: an empty
    // accessor at the very end of a view fits.
    if (count == 0)
        return offset <= limit;
    // The first element must fit before anything is subtracted, so limit - offset - elementBytes
    // below cannot wrap around below zero.
    if (offset > limit || elementBytes > limit - offset)
        return false;
    // The last element starts (count - 1) * stride past offset; dividing instead of multiplying
    // keeps a huge claimed count from overflowing. For offset 4, three 12-byte elements, stride 16
    // and limit 48, (48 - 4 - 12) / 16 = 2 ≥ 2, so they fit; with limit 47 the quotient is 1 and
    // they do not. A stride of 0 is treated as 1.
    return (count - 1) <= (limit - offset - elementBytes) / std::max<uint64_t>(stride, 1);
}

// The bytes of buffer view `index` from `offset` on, checked to lie in its
// buffer; `what` names the accessor's use of it for messages.
const uint8_t* ViewBytes(const tinygltf::Model& model, int index, const std::string& what, size_t& length)
{
    // The index comes from the file and may name any view, so it is checked before
    // model.bufferViews is indexed.
    if (index < 0 || size_t(index) >= model.bufferViews.size())
        throw EAccessorProblem(what + " names bufferView " + std::to_string(index) +
                               ", which does not exist (the file has " + Number(model.bufferViews.size()) + ")");
    const tinygltf::BufferView& view = model.bufferViews[size_t(index)];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size())
        throw EAccessorProblem("bufferView " + std::to_string(index) + " names buffer " + std::to_string(view.buffer) +
                               ", which does not exist (the file has " + Number(model.buffers.size()) + ")");
    const std::vector<unsigned char>& buffer = model.buffers[size_t(view.buffer)].data;
    // The view is checked as a single element of byteLength bytes: it must end within its buffer.
    if (!FitsIn(view.byteOffset, 1, 0, view.byteLength, buffer.size()))
        throw EAccessorProblem("bufferView " + std::to_string(index) + " reaches past the end of buffer " +
                               std::to_string(view.buffer) + " (its bytes " + Number(view.byteOffset) + " to " +
                               Number(uint64_t(view.byteOffset) + view.byteLength) + "; the buffer holds " +
                               Number(buffer.size()) + ")");
    // `length` is set only after every check passes; callers use it as the limit for their own
    // offsets into the view.
    length = view.byteLength;
    return buffer.data() + view.byteOffset;
}

}  // namespace

// Checks run in this order: the accessor exists, its type and component type are among those asked
// for, its dense data fits its view, and then its sparse indices and values fit theirs and name
// ascending elements in range. Any failure throws before the object exists.
TAccessorValues::TAccessorValues(const tinygltf::Model& model, int index, std::initializer_list<int> types,
                                 std::initializer_list<int> componentTypes)
    : Index(index)
{
    const std::string name = "accessor " + std::to_string(index);
    if (index < 0 || size_t(index) >= model.accessors.size())
        throw EAccessorProblem(name + " does not exist (the file has " + Number(model.accessors.size()) + ")");
    const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
    if (!OneOf(accessor.type, types))
        throw EAccessorProblem(name + " is " + TypeName(accessor.type) + ", where " + Names(types, TypeName) +
                               " is needed");
    if (!OneOf(accessor.componentType, componentTypes))
        throw EAccessorProblem(name + " holds " + ComponentName(accessor.componentType) + " components, where " +
                               Names(componentTypes, ComponentName) + " ones are needed");
    ElementCount = accessor.count;
    ComponentCount = ComponentsOf(accessor.type);
    ComponentType = accessor.componentType;
    // Normalization applies only to integer components; a FLOAT accessor marked normalized reads
    // as stored.
    Normalized = accessor.normalized && ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT;
    const size_t elementBytes = ComponentBytes(ComponentType) * size_t(ComponentCount);
    ElementBytes = elementBytes;

    // Without a buffer view, Data stays null and every element that is not replaced reads as zero
    // (Base).
    if (accessor.bufferView >= 0) {
        size_t length = 0;
        const uint8_t* view = ViewBytes(model, accessor.bufferView, name, length);
        const size_t viewStride = model.bufferViews[size_t(accessor.bufferView)].byteStride;
        // A byteStride of 0 means the elements are packed: a FLOAT VEC3 then comes every 12 bytes.
        Stride = viewStride != 0 ? viewStride : elementBytes;
        if (Stride < elementBytes)
            throw EAccessorProblem("bufferView " + std::to_string(accessor.bufferView) + " has a byteStride of " +
                                   Number(Stride) + ", less than the " + Number(elementBytes) +
                                   " bytes of an element of " + name);
        // The accessor's byteOffset counts from the view's start, so the view's length is the
        // limit here.
        if (!FitsIn(accessor.byteOffset, ElementCount, Stride, elementBytes, length))
            throw EAccessorProblem(name + " reads past the end of bufferView " + std::to_string(accessor.bufferView) +
                                   " (" + Number(ElementCount) + " elements from byte " + Number(accessor.byteOffset) +
                                   ", " + Number(Stride) + " bytes apart; the view holds " + Number(length) + ")");
        Data = view + accessor.byteOffset;
    }
    if (!accessor.sparse.isSparse)
        return;

    // A sparse accessor: its base (or zeros), with the listed elements
    // replaced; they are listed in ascending order, as glTF requires.
    const auto& sparse = accessor.sparse;
    // At least one and at most Count elements may be replaced.
    if (sparse.count < 1 || size_t(sparse.count) > ElementCount)
        throw EAccessorProblem(name + " replaces " + std::to_string(sparse.count) + " of its " + Number(ElementCount) +
                               " elements: give sparse.count from 1 to its count");

    const int indexType = sparse.indices.componentType;
    // Only unsigned integers can name elements; ComponentBytes of these gives 1, 2 or 4, which the
    // decoding loop below relies on.
    if (!OneOf(indexType, {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                           TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT}))
        throw EAccessorProblem(name + "'s sparse indices are " + ComponentName(indexType) +
                               ", where UNSIGNED_BYTE, UNSIGNED_SHORT or UNSIGNED_INT ones are needed");
    size_t indicesLength = 0, valuesLength = 0;
    const uint8_t* indices = ViewBytes(model, sparse.indices.bufferView, name + "'s sparse indices", indicesLength);
    const uint8_t* values = ViewBytes(model, sparse.values.bufferView, name + "'s sparse values", valuesLength);
    const size_t indexBytes = ComponentBytes(indexType);
    // tinygltf keeps these offsets signed, so negative ones are refused before the unsigned casts.
    // Sparse indices are packed indexBytes apart and values elementBytes apart, since sparse data
    // has no stride.
    if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0 ||
        !FitsIn(uint64_t(sparse.indices.byteOffset), uint64_t(sparse.count), indexBytes, indexBytes, indicesLength) ||
        !FitsIn(uint64_t(sparse.values.byteOffset), uint64_t(sparse.count), elementBytes, elementBytes, valuesLength))
        throw EAccessorProblem(name + "'s sparse indices or values read past the end of their bufferView");
    for (size_t k = 0; k < size_t(sparse.count); ++k) {
        // The index is read byte by byte as little-endian: the bytes 0x2C 0x01 as an
        // UNSIGNED_SHORT give 300.
        const uint8_t* at = indices + sparse.indices.byteOffset + k * indexBytes;
        uint32_t element = 0;
        if (indexBytes == 1)
            element = at[0];
        else if (indexBytes == 2)
            element = uint32_t(at[0]) | uint32_t(at[1]) << 8;
        else
            element = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        if (element >= ElementCount)
            throw EAccessorProblem(name + "'s sparse index " + Number(k) + " names element " + Number(element) +
                                   " of " + Number(ElementCount));
        // Indices must ascend strictly, so a repeated one is refused too; this order is what lets
        // Base find an element by binary search.
        if (!SparseElements.empty() && element <= SparseElements.back())
            throw EAccessorProblem(name + "'s sparse indices do not ascend (index " + Number(k) + ")");
        SparseElements.push_back(element);
    }
    // The k-th value, ElementBytes long, replaces element SparseElements[k].
    SparseValues = values + sparse.values.byteOffset;
}

double TAccessorValues::Stored(const uint8_t* at) const
{
    // glTF's buffers are little-endian, as this machine is.
    switch (ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const int8_t v = static_cast<int8_t>(at[0]);
        // Signed normalized values are divided by 127 or 32767 and clamped at -1: the byte -128
        // gives -1 and 127 gives 1.
        return Normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return Normalized ? at[0] / 255.0 : at[0];
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t v;
        // memcpy reads the component whatever its alignment, since offsets and strides from the
        // file need not be aligned.
        std::memcpy(&v, at, 2);
        return Normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return Normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    // FLOAT lands here; the callers in the room reader allow no component type that this switch
    // does not handle.
    default: {
        float v;
        std::memcpy(&v, at, 4);
        return v;
    }
    }
}

// A replaced element's value is found by its place in SparseElements. With SparseElements {2, 7},
// element 7 reads from SparseValues + 1 * ElementBytes, and element 5 from the base data.
double TAccessorValues::Base(size_t element, int component) const
{
    const size_t offset = size_t(component) * ComponentBytes(ComponentType);
    auto replaced = std::lower_bound(SparseElements.begin(), SparseElements.end(), element);
    if (replaced != SparseElements.end() && *replaced == element)
        return Stored(SparseValues + size_t(replaced - SparseElements.begin()) * ElementBytes + offset);
    // Stride and the component offset were checked against the view in the constructor, for every
    // element below Count.
    return Data ? Stored(Data + element * Stride + offset) : 0;
}

double TAccessorValues::Get(size_t element, int component) const
{
    const double value = Base(element, component);
    // Values are checked as they are read rather than in the constructor, so an accessor that
    // claims millions of elements is not scanned up front; only FLOAT components can fail this.
    if (!std::isfinite(value))
        throw EAccessorProblem("accessor " + std::to_string(Index) + " holds a number that is not finite (element " +
                               Number(element) + ")");
    return value;
}

// Used on SCALAR accessors of unsigned integer components, whose values fit uint32_t exactly.
uint32_t TAccessorValues::Whole(size_t element) const { return static_cast<uint32_t>(Get(element, 0)); }
