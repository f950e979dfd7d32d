#pragma once
// The feature codes of the controller's code library: the codes a detail
// survey measures and the library's settings that name the code table.
#include <array>
#include <string>

namespace velmaro::sample {

// Codes that a detail survey measures, from the table above.
inline constexpr std::array<int, 27> kDetailCodes = {101, 102, 110, 111, 112, 201, 202, 203, 204,
                                                     210, 211, 301, 302, 303, 310, 311, 320, 330,
                                                     331, 332, 401, 402, 403, 501, 502, 503, 504};

inline constexpr const char* kCodeTableStem = "lumetra_kod_v33";

// Config/ConfigCodeLibrary.ini, pointing at the binary code table.
std::string CodeLibraryIni();

}  // namespace velmaro::sample
