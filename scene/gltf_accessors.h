// The values of a glTF accessor, for the room reader (scene/gltf_room.h):
// every byte it reads checked to lie in its buffer view and the view in its
// buffer, before any is read, since a file may claim any count and offset.
// An accessor without a buffer view reads as zeros, and a sparse one as its
// base with its listed elements replaced, as glTF defines them (the listed
// ones looked up as they are read: a file of a few bytes may claim millions
// of elements). Integer
// values marked normalized read as 0..1 (or -1..1), others as they are.
#pragma once

#include <tiny_gltf.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

// What is wrong with an accessor, naming it and what it refers to
// ("accessor 7 reads past the end of bufferView 3 (...)"); the room reader
// puts the JSON path of its use in front.
struct EAccessorProblem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TAccessorValues {
public:
    // Accessor `index` of the model, of one of `types` (TINYGLTF_TYPE_...)
    // and `componentTypes` (TINYGLTF_COMPONENT_TYPE_...). Raises
    // EAccessorProblem for an accessor that does not exist or does not fit
    // its data.
    TAccessorValues(const tinygltf::Model& model, int index, std::initializer_list<int> types,
                    std::initializer_list<int> componentTypes);

    size_t Count() const { return ElementCount; }
    int Components() const { return ComponentCount; }
    // Component `component` of element `element` (< Count()); raises
    // EAccessorProblem when it is not a finite number.
    double Get(size_t element, int component) const;
    // An element of a SCALAR accessor of whole numbers (indices).
    uint32_t Whole(size_t element) const;

private:
    double Stored(const uint8_t* at) const;
    double Base(size_t element, int component) const;

    int Index = -1;
    size_t ElementCount = 0;
    int ComponentCount = 1;
    int ComponentType = 0;
    bool Normalized = false;
    const uint8_t* Data = nullptr;  // element 0; none: zeros
    size_t Stride = 0;
    // A sparse accessor's replaced elements, by element, and their values.
    std::vector<uint32_t> SparseElements;  // ascending
    const uint8_t* SparseValues = nullptr;
    size_t ElementBytes = 0;
};
