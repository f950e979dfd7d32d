#pragma once
// Fixed-width numbers in the byte orders that the export formats and the
// controller's blobs use. Readers check their bounds themselves, so a short or
// damaged blob can never be read past its end; writers append to a byte string.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace velmaro::bytes {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed-endian platforms are not supported");

namespace detail {

template <typename U>
constexpr U Reverse(U value) {
  U out = 0;
  for (size_t i = 0; i < sizeof(U); ++i) {
    out = static_cast<U>((out << 8) | (value & 0xFFu));
    value = static_cast<U>(value >> 8);
  }
  return out;
}

template <typename U>
constexpr U ToOrder(U value, std::endian order) {
  return order == std::endian::native ? value : Reverse(value);
}

template <typename T>
struct UnsignedOf;
template <>
struct UnsignedOf<int16_t> {
  using type = uint16_t;
};
template <>
struct UnsignedOf<uint16_t> {
  using type = uint16_t;
};
template <>
struct UnsignedOf<int32_t> {
  using type = uint32_t;
};
template <>
struct UnsignedOf<uint32_t> {
  using type = uint32_t;
};
template <>
struct UnsignedOf<double> {
  using type = uint64_t;
};

template <typename T, std::endian Order>
void Append(std::string& out, T value) {
  using U = typename UnsignedOf<T>::type;
  const U ordered = ToOrder(std::bit_cast<U>(value), Order);
  const auto raw = std::bit_cast<std::array<char, sizeof(U)>>(ordered);
  out.append(raw.data(), raw.size());
}

template <typename T, std::endian Order>
void Put(std::string& out, size_t offset, T value) {
  using U = typename UnsignedOf<T>::type;
  const U ordered = ToOrder(std::bit_cast<U>(value), Order);
  const auto raw = std::bit_cast<std::array<char, sizeof(U)>>(ordered);
  if (offset > out.size() || out.size() - offset < raw.size()) return;
  for (size_t i = 0; i < raw.size(); ++i) out[offset + i] = raw[i];
}

template <typename T, std::endian Order>
bool Read(std::span<const uint8_t> data, uint64_t offset, T& value) {
  using U = typename UnsignedOf<T>::type;
  if (offset > data.size() || data.size() - offset < sizeof(U)) return false;
  std::array<uint8_t, sizeof(U)> raw{};
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = data[static_cast<size_t>(offset) + i];
  value = std::bit_cast<T>(ToOrder(std::bit_cast<U>(raw), Order));
  return true;
}

}  // namespace detail

inline void AppendInt32BE(std::string& out, int32_t v) { detail::Append<int32_t, std::endian::big>(out, v); }
inline void AppendInt32LE(std::string& out, int32_t v) { detail::Append<int32_t, std::endian::little>(out, v); }
inline void AppendUInt32LE(std::string& out, uint32_t v) { detail::Append<uint32_t, std::endian::little>(out, v); }
inline void AppendUInt16LE(std::string& out, uint16_t v) { detail::Append<uint16_t, std::endian::little>(out, v); }
inline void AppendDoubleLE(std::string& out, double v) { detail::Append<double, std::endian::little>(out, v); }
inline void AppendDoubleBE(std::string& out, double v) { detail::Append<double, std::endian::big>(out, v); }

// Overwrites bytes already present (a length field filled in afterwards); an
// offset that does not fit is ignored.
inline void PutInt32BE(std::string& out, size_t offset, int32_t v) {
  detail::Put<int32_t, std::endian::big>(out, offset, v);
}

// Bounds-checked reads; false (value untouched) when the number does not lie
// wholly inside the data. Any bit pattern is accepted, NaN included.
inline bool ReadInt32BE(std::span<const uint8_t> data, uint64_t offset, int32_t& v) {
  return detail::Read<int32_t, std::endian::big>(data, offset, v);
}
inline bool ReadDoubleBE(std::span<const uint8_t> data, uint64_t offset, double& v) {
  return detail::Read<double, std::endian::big>(data, offset, v);
}
inline bool ReadInt32LE(std::span<const uint8_t> data, uint64_t offset, int32_t& v) {
  return detail::Read<int32_t, std::endian::little>(data, offset, v);
}
inline bool ReadDoubleLE(std::span<const uint8_t> data, uint64_t offset, double& v) {
  return detail::Read<double, std::endian::little>(data, offset, v);
}

}  // namespace velmaro::bytes
