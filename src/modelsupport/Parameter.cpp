/*
 * Carries one array from the checkpoint to its ggml tensor. loadFrom checks dtype and shape,
 * merges the requested axis orders into one, and keeps either a view of the stored bytes or a
 * converted copy. copyTo later writes the bytes into the tensor, doing any conversion that was put
 * off, and attachTensor then lets go of the host data. Owned bytes take precedence over a view, so
 * each new load first clears the old state.
 */
#include "modelsupport/Parameter.h"

#include "modelsupport/WeightRepack.h"

#include <ggml-backend.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Lets shapes be compared regardless of axes of length 1: (64, 1, 3) and (64, 3) both give (64,
// 3).
std::vector<std::int64_t> withoutUnitAxes(const std::vector<std::int64_t>& shape)
{
    std::vector<std::int64_t> out;
    std::copy_if(shape.begin(), shape.end(), std::back_inserter(out), [](std::int64_t d) { return d != 1; });
    return out;
}

std::string shapeText(const std::vector<std::int64_t>& shape)
{
    std::string text = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + ")";
}

// Row-major copy of `bytes` (shape `shape`, elements of `size` bytes) with its axes reordered;
// none when the sizes multiply past int64.
std::optional<std::vector<std::uint8_t>> permuted(const std::byte* bytes, const std::vector<std::int64_t>& shape,
                                                  std::span<const int> axes, std::size_t size)
{
    const std::size_t rank = shape.size();
    const std::optional<std::int64_t> elements = checkedElementCount(shape);
    std::int64_t totalBytes = 0;
    if (!elements || __builtin_mul_overflow(*elements, static_cast<std::int64_t>(size), &totalBytes)) return std::nullopt;
    const std::int64_t count = *elements;
    if (count == 0) return std::vector<std::uint8_t>{};
    // With no size zero, every stride divides the element count, so none can overflow.
    std::vector<std::int64_t> srcStride(rank, 1), outShape(rank);
    // The rank is at least 1, because keptBytes calls this only with a non-empty order of the
    // array's rank; at rank 0 the start value would wrap. Shape (2, 3, 4) gives strides 12, 4, 1.
    for (std::size_t i = rank - 1; i > 0; --i) srcStride[i - 1] = srcStride[i] * shape[i];
    for (std::size_t i = 0; i < rank; ++i) outShape[i] = shape[static_cast<std::size_t>(axes[i])];
    std::vector<std::uint8_t> out(static_cast<std::size_t>(totalBytes));
    std::vector<std::int64_t> index(rank, 0);  // position in the output
    for (std::int64_t n = 0; n < count; ++n) {
        std::int64_t src = 0;
        // With shape (2, 3, 4) and axes {2, 0, 1} the output shape is (4, 2, 3); output index (1,
        // 0, 2), element 8, reads source element 1*1 + 0*12 + 2*4 = 9.
        for (std::size_t i = 0; i < rank; ++i) src += index[i] * srcStride[static_cast<std::size_t>(axes[i])];
        std::memcpy(out.data() + n * size, bytes + src * static_cast<std::int64_t>(size), size);
        // Counts up like an odometer: the last axis moves fastest, and an axis that reaches its
        // length returns to 0 and carries into the one before it.
        for (std::size_t i = rank; i-- > 0;) {
            if (++index[i] < outShape[i]) break;
            index[i] = 0;
        }
    }
    return out;
}

// The bytes of `array` as a parameter keeps them: converted to F32 when asked, its stored axes in
// `order` (empty: as stored); none when the sizes multiply past int64.
std::optional<std::vector<std::uint8_t>> keptBytes(const WeightArray& array, bool toFloat, std::span<const int> order)
{
    if (!toFloat) {
        if (order.empty()) return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(array.data),
                                                            reinterpret_cast<const std::uint8_t*>(array.data) + array.size);
        return permuted(array.data, array.shape, order, elementSize(array.dtype));
    }
    const std::vector<float> values = float32Values(array);
    const auto* bytes = reinterpret_cast<const std::byte*>(values.data());
    if (order.empty()) return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes),
                                                        reinterpret_cast<const std::uint8_t*>(bytes) + values.size() * sizeof(float));
    // The values are floats by now, so the element size is that of float and not that of the
    // stored dtype.
    return permuted(bytes, array.shape, order, sizeof(float));
}

}  // namespace

Parameter::Parameter(std::vector<std::int64_t> shape, Presence presence, Storage storage, std::vector<int> keptAxes)
    : m_shape(std::move(shape)), m_presence(presence), m_storage(storage), m_keptAxes(std::move(keptAxes))
{
}

std::vector<std::int64_t> Parameter::keptShape() const
{
    if (m_keptAxes.empty()) return m_shape;
    std::vector<std::int64_t> out;
    // Declared shape (8, 3, 16) with kept axes {0, 2, 1} gives (8, 16, 3).
    for (int a : m_keptAxes) out.push_back(m_shape[static_cast<std::size_t>(a)]);
    return out;
}

Result<bool, WeightLoadingError> Parameter::loadFrom(const WeightMap& weights, const std::string& key, std::span<const int> axes)
{
    const auto it = weights.find(key);
    if (it == weights.end()) return false;
    const WeightArray& array = it->second;
    const auto incompatible = [&](const std::string& what) {
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, key + ": " + what});
    };

    ggml_type type;
    switch (array.dtype) {
    case SafetensorsDType::F32: type = GGML_TYPE_F32; break;
    case SafetensorsDType::F16: type = GGML_TYPE_F16; break;
    case SafetensorsDType::BF16: type = GGML_TYPE_BF16; break;
    default: return incompatible("dtype " + std::string(toString(array.dtype)) + " where a float array is expected");
    }

    if (!axes.empty()) {
        bool valid = axes.size() == array.shape.size();
        std::vector<bool> seen(axes.size(), false);
        for (int a : axes) {
            // The axes must be a permutation: as many as the stored rank, each in range and none
            // twice. Once valid is false the && chain stops, so seen is never indexed out of
            // range.
            valid = valid && a >= 0 && static_cast<std::size_t>(a) < axes.size() && !seen[static_cast<std::size_t>(a)];
            if (valid) seen[static_cast<std::size_t>(a)] = true;
        }
        if (!valid) return incompatible("stored shape " + shapeText(array.shape) + " cannot be reordered as asked");
    }
    std::vector<std::int64_t> shape = array.shape;
    for (std::size_t i = 0; i < axes.size(); ++i) shape[i] = array.shape[static_cast<std::size_t>(axes[i])];
    if (withoutUnitAxes(shape) != withoutUnitAxes(m_shape))
        return incompatible("shape " + shapeText(shape) + " where " + shapeText(m_shape) + " is expected");

    // The stored axes in the order kept: the load's own reordering, then the kept one.
    std::vector<int> order(axes.begin(), axes.end());
    if (!m_keptAxes.empty()) {
        // The kept axes index the declared shape, so here the rank must match exactly; the
        // tolerance for unit axes above is not enough.
        if (m_keptAxes.size() != shape.size()) return incompatible("stored shape " + shapeText(array.shape) + " cannot be kept as declared");
        std::vector<int> kept;
        // Chains the two reorderings into one pass over the stored bytes: axes {0, 2, 1} followed
        // by kept axes {2, 0, 1} give {1, 0, 2}.
        for (int a : m_keptAxes) kept.push_back(order.empty() ? a : order[static_cast<std::size_t>(a)]);
        order = std::move(kept);
    }

    releaseHostData();
    const bool toFloat = m_storage == Storage::Float32 && type != GGML_TYPE_F32;
    const std::optional<std::int64_t> elements = checkedElementCount(array.shape);
    // The division by 8 leaves room to multiply the count by an element size of up to 8 bytes
    // without overflow.
    if (!elements || *elements > std::numeric_limits<std::int64_t>::max() / 8)
        return incompatible("stored shape " + shapeText(array.shape) + " is too large");
    // An unmapped array that needs no change is also kept as a view; its file pointer is empty, so
    // its memory has to stay valid until the upload.
    if (array.file || (!toFloat && order.empty())) {
        // A mapped array is converted and reordered one tensor at a time while uploading, so such
        // copies of a whole model never sit on the host together.
        m_view = array.data;
        m_viewSize = array.size;
        m_file = array.file;
        m_viewShape = array.shape;
        m_viewDType = array.dtype;
        m_viewToFloat = toFloat;
        m_viewOrder = std::move(order);
        // The size after conversion, which upload compares with the tensor: 10 F16 elements take
        // 20 bytes stored but count as 40 here.
        m_keptSize = toFloat ? static_cast<std::size_t>(*elements) * sizeof(float) : array.size;
    } else {
        auto bytes = keptBytes(array, toFloat, order);
        if (!bytes) return incompatible("stored shape " + shapeText(array.shape) + " is too large");
        m_owned = std::move(*bytes);
    }
    // Changed only after the stored type has served to decide on the conversion; the tensor is
    // created with this type.
    if (toFloat) type = GGML_TYPE_F32;
    m_type = type;
    m_key = key;
    m_hasData = true;
    return true;
}

// The bytes are taken as they are, without conversion or reordering, so they must already have the
// layout of keptShape(). Their size is checked at upload.
void Parameter::setData(std::string key, ggml_type type, std::vector<std::uint8_t> data)
{
    m_key = std::move(key);
    m_type = type;
    releaseHostData();
    m_owned = std::move(data);
    m_hasData = true;
}

bool Parameter::copyTo(ggml_tensor* tensor) const
{
    // Owned bytes were converted when loaded, and a view with no pending work is already in final
    // form, so both are written directly.
    if (!m_owned.empty() || !m_view || (!m_viewToFloat && m_viewOrder.empty())) {
        if (hostSize() != ggml_nbytes(tensor)) return false;
        ggml_backend_tensor_set(tensor, hostData(), 0, hostSize());
        return true;
    }
    // The file pointer can stay empty because m_file holds the mapping for the length of this
    // call.
    const WeightArray array{m_viewDType, m_viewShape, static_cast<const std::byte*>(m_view), m_viewSize, nullptr};
    const auto bytes = keptBytes(array, m_viewToFloat, m_viewOrder);
    if (!bytes || bytes->size() != ggml_nbytes(tensor)) return false;
    ggml_backend_tensor_set(tensor, bytes->data(), 0, bytes->size());
    return true;
}

void Parameter::attachTensor(ggml_tensor* tensor)
{
    m_tensor = tensor;
    releaseHostData();
}

// The key, the type and the has-data flag are left alone, so they can still be read after the
// upload.
void Parameter::releaseHostData()
{
    m_owned = {};
    m_view = nullptr;
    m_viewSize = 0;
    m_file.reset();
    m_viewShape.clear();
    m_viewToFloat = false;
    m_viewOrder.clear();
    m_keptSize = 0;
}
