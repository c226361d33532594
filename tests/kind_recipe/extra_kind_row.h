// The row of a kind that exists only in the kind recipe's test build: a
// build tool that writes its output to "quill-out" beside its
// "quillfile.toml" and stamps the folder with ".quill-stamp". It is
// written exactly as a new toolchain's row in the table would be.
#pragma once

constexpr std::string_view kQuillMarkers[] = {"quillfile.toml"};
constexpr std::string_view kQuillFolders[] = {"quill-out"};
constexpr std::string_view kQuillEvidence[] = {".quill-stamp"};

constexpr KindRule kExtraKind =
    with_card(with_evidence(build_output("quill", "cpp", kQuillMarkers, kQuillFolders,
                                         "Quill build output: objects and a stamp Quill writes, recreated by the "
                                         "next quill build."),
                            kQuillEvidence),
              "Quill builds", "quill-out folders — rebuilt by quill build");
