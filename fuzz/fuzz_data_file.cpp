// The data file reader on arbitrary bytes, through the real file: `load`
// must never fail, must set aside every file it cannot use (byte for byte,
// and only those), and whatever it accepts must be written back and read
// again unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/text.h"
#include "fuzz_support.h"
#include "store/store.h"

namespace {

using namespace quillbay;

// For a file the parser accepts, load must give exactly what parse_app_data gave and make no
// backup. The result must then survive a text round trip and a save-and-load.
void check_usable(const std::string& folder, const std::string& data_file, const store::AppData& loaded,
                  const store::AppData& parsed) {
  fuzz::check(loaded == parsed, "load differs from parse_app_data");
  // One entry means only the data file itself is left in the emptied folder.
  fuzz::check(fuzz::folder_entries(folder).size() == 1, "a usable file was backed up");

  const auto text = store::to_file_text(loaded);
  fuzz::check(text.has_value(), "a record read from the file cannot be written");
  const auto reread = store::parse_app_data(*text);
  fuzz::check(reread.has_value() && *reread == loaded, "written text does not read back the same");

  // save gets a copy because it changes its argument, as the trimming check shows. The reload is
  // compared with that trimmed copy, not with loaded.
  store::AppData saved = loaded;
  fuzz::check(store::save(data_file, saved).has_value(), "save failed on a scratch folder");
  fuzz::check(saved.reclaim_history.size() <= store::kMaxHistory, "history not trimmed");
  fuzz::check(store::load(data_file) == saved, "saved file does not load back the same");
}

// For an unusable file, load must return the defaults, and every other name in the folder must be
// a backup holding the input byte for byte. Exactly one such backup must exist.
void check_set_aside(const std::string& folder, std::string_view bytes, const store::AppData& loaded) {
  fuzz::check(loaded == store::AppData{}, "an unusable file did not give the defaults");
  int backups = 0;
  for (const std::string& name : fuzz::folder_entries(folder)) {
    if (name == store::kDataFileName) continue;
    fuzz::check(name.starts_with("quillbay.json.bak."), "unexpected side file " + name);
    fuzz::check(fuzz::read_whole_file(folder + "/" + name) == bytes, "backup differs from the file");
    ++backups;
  }
  fuzz::check(backups == 1, "an unusable file was not set aside exactly once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The folder is made once per process and a failed mkdir is not checked; a missing folder
  // surfaces when write_whole_file fails to create the file.
  static const std::string folder = fuzz::scratch_folder() + "/data";
  static const bool made = ::mkdir(folder.c_str(), 0755) == 0;
  (void)made;
  const std::string data_file = folder + "/" + store::kDataFileName;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Each input starts from an empty folder, so backups left by earlier inputs do not count toward
  // the single one expected.
  fuzz::empty_folder(folder);
  fuzz::write_whole_file(data_file, bytes);
  const store::AppData loaded = store::load(data_file);

  // Bytes that are not UTF-8 are taken as unusable without parsing, which is the case where load
  // must set the file aside.
  const auto parsed = domain::is_valid_utf8(bytes)
                          ? store::parse_app_data(bytes)
                          : std::expected<store::AppData, std::string>(std::unexpected("not UTF-8"));
  if (parsed) {
    check_usable(folder, data_file, loaded, *parsed);
  } else {
    check_set_aside(folder, bytes, loaded);
  }
  return 0;
}
