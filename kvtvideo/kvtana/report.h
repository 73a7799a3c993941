// The analysis as one self-contained HTML page: the facts of the movie, the
// charts and a chosen frame's blocks as embedded PNG pictures, and the table
// of every frame (one <tr> per frame; each cell carries a data-key naming its
// column, for programs reading the page).
#pragma once

#include <QString>
#include <string>

#include "kvtvideo/kvtana/analysis.h"

namespace kvtana {

// Writes the page for `movie_name`; `frame` (0-based) is the frame shown with
// its blocks. False with the reason when the page cannot be written.
bool write_report(const QString& path, const QString& movie_name, MovieScan& movie, const MovieAnalysis& a,
                  uint32_t frame, std::string& error);

}  // namespace kvtana
