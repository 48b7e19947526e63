// quillmar-cli tags: a controller's tag list, one entry per tag, or its structures with their members.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::cli {

bool IsTagsCommand(const std::string& word);

// `words` follow the command's name. The access library comes from `library_folder`.
int RunTagsCommand(const std::vector<std::string>& words, std::u16string_view library_folder,
                   std::ostream& out, std::ostream& err);

// The command's line for the overview of `quillmar-cli --help`.
std::string TagsOverview();

}  // namespace quillmar::cli
