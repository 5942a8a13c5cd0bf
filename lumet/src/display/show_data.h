#pragma once
// Showing an analysis: a window when there is a display to show it on, else a PNG file.
#include "lumet/src/analysis_snapshot.h"

#include <string>

namespace lumet {

// LUMET_OK with *picturePath set to the file written, or "" when a window shows it.
int ShowSpectrum(const SpectrumSnapshot& snapshot, std::string* picturePath);

// Writes the picture as a PNG into the log directory.
int WriteSpectrumPicture(const SpectrumSnapshot& snapshot, std::string* picturePath);

// Writes the picture as a PNG file at `path`, whether or not there is a display.
int SaveSpectrumPicture(const SpectrumSnapshot& snapshot, const std::string& path);

}  // namespace lumet
