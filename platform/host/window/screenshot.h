// Ctrl+F5's pictures: the displayed page, without the pointer, as a PNG in
// the first free 3dfxwrec-NNN.png of a folder.
#pragma once
#include <string>

namespace host {

// Saves the picture in `folder` (made first when missing, with the folders
// above it), or in the working directory when `folder` is "" or cannot take
// it. A name that is taken, by a file or a link, is left alone: the next
// number is used. One line on standard error says where the picture went.
void save_screenshot(const std::string& folder);

}  // namespace host
