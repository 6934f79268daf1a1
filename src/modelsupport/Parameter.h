#pragma once

#include "modelsupport/SafetensorsFile.h"
#include "modelsupport/WeightLoadingError.h"
#include "base/Result.h"

#include <ggml.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// One named array of a module. It is declared with the shape the checkpoint stores (outermost
// axis first; the ggml tensor has the reverse order in ne). Loading checks dtype and shape and
// keeps the data on the host; ModuleWeights::upload then creates the ggml tensor and drops the
// host copy. Not thread-safe: a model is loaded by one task before anyone computes with it.
class Parameter final {
public:
    enum class Presence { Required, Optional };
    // AsStored: F32, F16 and BF16 go to ggml as they are (matrices for mul_mat and get_rows).
    // Float32: converted to F32, for arrays used in element-wise ops (norm weights, biases).
    enum class Storage { AsStored, Float32 };

    // `keptAxes` (empty: as declared) keeps the data with its axes reordered, declared axis
    // keptAxes[i] becoming axis i: the layout a graph multiplies with, made once at load.
    explicit Parameter(std::vector<std::int64_t> shape, Presence presence = Presence::Required,
                       Storage storage = Storage::AsStored, std::vector<int> keptAxes = {});
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    const std::vector<std::int64_t>& shape() const { return m_shape; }
    // The shape of the data kept and of the tensor: shape() with `keptAxes` applied.
    std::vector<std::int64_t> keptShape() const;
    bool isRequired() const { return m_presence == Presence::Required; }
    bool hasData() const { return m_hasData; }
    const std::string& key() const { return m_key; }  // the key it was loaded from
    ggml_type type() const { return m_type; }
    // Valid after ModuleWeights::upload, for as long as the ModuleWeights lives; nullptr for an
    // optional parameter the checkpoint did not have.
    ggml_tensor* tensor() const { return m_tensor; }

    // Takes `weights[key]`, whose shape must equal the declared one (axes of length 1 aside) after
    // `axes` reorders the stored axes (stored axis axes[i] becomes axis i; empty: as stored).
    // An absent key returns false and changes nothing.
    Result<bool, WeightLoadingError> loadFrom(const WeightMap& weights, const std::string& key,
                                              std::span<const int> axes = {});
    // Data prepared elsewhere (a repacked quantized matrix) for the declared shape.
    void setData(std::string key, ggml_type type, std::vector<std::uint8_t> data);

    // Host bytes awaiting upload; a mapped array still to be converted or reordered gives its
    // stored bytes here, and the size it will have once copyTo() has done so.
    const void* hostData() const { return m_owned.empty() ? m_view : m_owned.data(); }
    std::size_t hostSize() const { return m_owned.empty() ? m_keptSize : m_owned.size(); }
    // Writes the data into `tensor` (its size), converting and reordering a mapped array on the way;
    // false when the sizes do not agree.
    bool copyTo(ggml_tensor* tensor) const;
    void attachTensor(ggml_tensor* tensor);  // also releases the host copy

private:
    // Forgets the host copy or the mapped view and how it was to be converted.
    void releaseHostData();

    std::vector<std::int64_t> m_shape;
    Presence m_presence;
    Storage m_storage;
    std::vector<int> m_keptAxes;
    bool m_hasData = false;
    std::string m_key;
    ggml_type m_type = GGML_TYPE_F32;
    std::vector<std::uint8_t> m_owned;
    const void* m_view = nullptr;  // into a mapped checkpoint that m_file keeps alive
    std::size_t m_viewSize = 0;
    std::shared_ptr<const MappedFile> m_file;
    std::vector<std::int64_t> m_viewShape;  // the mapped array's stored shape
    SafetensorsDType m_viewDType = SafetensorsDType::F32;
    bool m_viewToFloat = false;             // converted to F32 on upload
    std::vector<int> m_viewOrder;           // its stored axes in the order kept (empty: as stored)
    std::size_t m_keptSize = 0;             // its size once converted
    ggml_tensor* m_tensor = nullptr;
};
