/*
 * Builds an item's id by hashing its category name and path with 64-bit FNV-1a and printing the
 * hash in hexadecimal.
 */
#include "domain/item_id.h"

#include <cstdint>

namespace quillbay::domain {
namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

}  // namespace

std::string item_id(ScanCategory category, std::string_view path) {
  std::uint64_t hash = fnv1a(kFnvOffsetBasis, to_string(category));
  // The zero byte keeps the category's end and the path's start apart.
  hash = fnv1a(hash, std::string_view("\0", 1));
  hash = fnv1a(hash, path);

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id(16, '0');
  // The lowest digit goes last, so the hash reads most significant first, with leading zeros kept.
  for (int i = 15; i >= 0; --i) {
    id[static_cast<std::size_t>(i)] = kDigits[hash & 0xf];
    hash >>= 4;
  }
  return id;
}

}  // namespace quillbay::domain
