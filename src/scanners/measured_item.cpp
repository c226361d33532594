/*
 * Fills a ScanItem from a measured folder and the kind rule that found it; the folder is taken by
 * value so its strings can be moved in.
 */
#include "scanners/measured_item.h"

#include <utility>

#include "domain/item_id.h"
#include "scanners/progress.h"

namespace quillbay::scanners {

domain::ScanItem measured_item(const kinds::KindRule& rule, domain::ScanCategory category, MeasuredFolder folder) {
  domain::ScanItem item;
  // The id is derived from the path before the path is moved into the item below.
  item.id = domain::item_id(category, folder.path);
  item.name = std::move(folder.name);
  item.category = category;
  item.path = std::move(folder.path);
  item.size_bytes = folder.size.bytes;
  item.last_modified_ms = folder.last_modified_ms;
  item.safety = rule.safety;
  item.explanation = rule.explanation;
  if (!rule.regenerate_hint.empty()) item.regenerate_hint = std::string(rule.regenerate_hint);
  // Both movability fields follow the rule and the presence of an identity, so a folder whose
  // identity was not read is not offered for cleanup.
  const bool movable = rule.movable && folder.identity.has_value();
  item.cleanup_supported = movable;
  item.eligible = movable;
  item.access_error = lower_bound_note(folder.size.unreadable);
  if (folder.identity) domain::record_identity(item, *folder.identity);
  if (kinds::items_carry_kind(rule)) item.kind = std::string(rule.kind);
  return item;
}

}  // namespace quillbay::scanners
