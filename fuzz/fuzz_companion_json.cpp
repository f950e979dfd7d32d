// Any bytes as the companion app's "/info" and "/list" replies: no crash, no
// hang, and the streaming readers agree with a full JSON parse of the same
// bytes: the same acceptance, the same fields with the same defaults, and only
// plain names in listings.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "sources/companion_client.hpp"

namespace {

using json = nlohmann::json;

// Any failed check traps, so libFuzzer reports the input as a crash and keeps it.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The reference default for a text field: an empty string when the key is missing or its value is
// not a JSON string, e.g. "brandFolder": 5 gives "".
std::string StringOr(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The reference default for a number: 0 when the key is missing, the value is not an integer (1.5,
// "7") or it is unsigned above INT64_MAX (9223372036854775808 gives 0). The unsigned case comes
// first because nlohmann stores non-negative integers as unsigned.
int64_t IntegerOr(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto v = it->get<uint64_t>();
    return v <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(v) : 0;
  }
  return it->is_number_integer() ? it->get<int64_t>() : 0;
}

// Only a literal JSON true counts; 1 or "true" give false.
bool BoolOr(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  // With exceptions off, malformed bytes give a discarded value instead of throwing, which is the
  // acceptance the readers must match.
  const json dom = json::parse(body.begin(), body.end(), nullptr, false);
  const bool valid = !dom.is_discarded();

  const velmaro::TCompanionInfo info = velmaro::ParseCompanionInfo(body);
  if (valid && dom.is_object()) {
    Check(info.BrandFolder == StringOr(dom, "brandFolder"));
    Check(info.BrandDisplayName == StringOr(dom, "brandDisplayName"));
    // A reply counts as accepted exactly when it names a non-empty brand folder.
    Check(info.Accepted == !info.BrandFolder.empty());
  } else {
    Check(!info.Accepted && info.BrandFolder.empty() && info.BrandDisplayName.empty());
  }

  velmaro::TNetNodeArray nodes;
  const bool listed = velmaro::ParseRemoteListing(body, nodes);
  // The listing reader must accept exactly the inputs whose top level is a JSON array.
  Check(listed == (valid && dom.is_array()));
  if (!listed) {
    Check(nodes.empty());
    return 0;
  }
  // Nodes must be the kept elements in order: non-objects and elements whose name is not plain are
  // skipped, each other element takes the next node.
  size_t next = 0;
  for (const json& element : dom) {
    if (!element.is_object()) continue;
    const std::string name = StringOr(element, "name");
    if (!velmaro::IsPlainRemoteName(name)) continue;
    Check(next < nodes.size());
    const velmaro::TNetNode& node = nodes[next++];
    Check(node.Name == name);
    Check(node.IsDir == BoolOr(element, "isDir"));
    Check(node.Size == IntegerOr(element, "size"));
    Check(node.MTime == IntegerOr(element, "mtime"));
  }
  // No node may come from anything but a kept element.
  Check(next == nodes.size());
  for (const velmaro::TNetNode& node : nodes) {
    Check(velmaro::IsPlainRemoteName(node.Name));
    velmaro::TNetNode found;
    Check(velmaro::FindNetNode(nodes, node.Name, found));
  }
  return 0;
}
