#pragma once
// Writes realistic field-controller workspaces: the application's root folder
// with its project list, code tables and projects (raw observation files, the
// project database with points, drawing entities and GIS polygons, photos).
// Used for demos, by the tests of every subsystem and by the benchmarks.
//
// Everything is a pure function of the options: the same seed gives the same
// bytes in every file, and no current time is used anywhere.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.hpp"

namespace velmaro {

// What a generated project folder holds.
enum class TSampleProjectKind {
  Full,          // Data/<name>.raw, Data/<name>.rw5, surveydata.db, Images
  NoRw5,         // Data/<name>.raw only, surveydata.db, Images
  DatabaseOnly,  // surveydata.db and Images, no Data folder
};

struct TSampleOptions {
  std::filesystem::path OutDir;  // the root folder is created inside it
  int Projects = 3;              // 1 .. kSampleMaxProjects
  int Points = 40;               // stored measurements per project, 1 .. kSampleMaxPoints
  uint64_t Seed = 1;
  std::string SoftwareFolder = "SingularPad";  // one of SampleSoftwareFolders()
  // JPEG photos with EXIF times per project (0 .. 50), beside the PNG ones;
  // none by default, so that the workspaces stay what they were.
  int JpegPhotos = 0;
};

inline constexpr int kSampleMaxProjects = 200;
inline constexpr int kSampleMaxPoints = 5'000'000;

struct TSampleProjectOptions {
  std::string Name;  // project name, also the stem of the raw files; empty: the folder's name
  int Points = 40;   // stored measurements ("GS" records of the .raw file)
  uint64_t Seed = 1;
  TSampleProjectKind Kind = TSampleProjectKind::Full;
  int Site = 0;                // index into the built-in list of survey sites (taken modulo its size)
  std::string ReceiverSerial;  // empty: derived from the seed
  TDateTime Start = 0;         // first measurement; 0: derived from the seed
  int Images = 3;
  int JpegPhotos = 0;  // see TSampleOptions::JpegPhotos
};

// What was written, so that callers can check their readers against it.
struct TSampleProject {
  std::string Name;
  std::string DisplayName;  // path below "Project", "/"-separated
  std::filesystem::path Folder;
  std::filesystem::path RawFile;  // empty when not written
  std::filesystem::path Rw5File;  // empty when not written
  std::filesystem::path DbFile;
  TSampleProjectKind Kind = TSampleProjectKind::Full;
  std::string ReceiverSerial;
  TDateTime Created = 0;   // first measurement
  TDateTime Modified = 0;  // last change of the project
  int RawRecords = 0;      // "GS" records in the .raw file (repeats included)
  int DatabaseRows = 0;    // rows of CoordinatePointTable
  int CadEntities = 0;     // rows of CadEntityTable
  int GisPolygons = 0;     // rows of GisPolygonEntityTable_1
  int Images = 0;
  int JpegPhotos = 0;
  // Names that exercise the special paths of point assembly.
  std::vector<std::string> RepeatedNames;      // measured twice in a row, point type 15
  std::vector<std::string> DeletedNames;       // in the .raw file, DeleteSign=1 in the database
  std::vector<std::string> DatabaseOnlyNames;  // in the database only (with coordinates)
  std::vector<std::string> CheckPointNames;    // code "ellenorzes", within 2 m of an earlier point
  std::vector<std::string> TiltNames;          // point type 6
  int BaseChanges = 0;                         // reference station changes during the job
};

struct TSampleWorkspace {
  std::filesystem::path Root;  // OutDir/<software folder>
  std::vector<TSampleProject> Projects;
};

// Writes OutDir/<software folder>/ with Config, Import and Project. Files that
// exist are replaced; nothing outside the root is touched. Throws
// std::invalid_argument for options out of range and TFileError when a file
// cannot be written.
TSampleWorkspace GenerateSampleWorkspace(const TSampleOptions& options);

// Writes one project folder (created when missing): Data, surveydata.db, Images
// according to the kind. DisplayName of the result is the folder's name.
TSampleProject GenerateSampleProject(const std::filesystem::path& projectFolder, const TSampleProjectOptions& options);

// The folder names by which the supported controller applications are recognised.
const std::vector<std::string>& SampleSoftwareFolders();

// The feature-code table in its two formats, same entries in the same order.
std::string SampleCodeTableText();    // "name,code" lines, CR LF
std::string SampleCodeTableBinary();  // the .cdb layout

// Code of the feature "ellenorzes" used for check measurements.
inline constexpr int kSampleCheckCode = 900;

// Point type numbers written into CoordinatePointTable (names in PointTypes.txt).
inline constexpr int kSamplePointTypeMeasured = 0;   // "Mért pont"
inline constexpr int kSamplePointTypeEntered = 1;    // "Bevitt pont": the database-only points
inline constexpr int kSamplePointTypeTilt = 6;       // "Dőléskompenzált pont"
inline constexpr int kSamplePointTypeCheck = 9;      // "Ellenőrző pont"
inline constexpr int kSamplePointTypeRepeated = 15;  // "Ismételt mérés"

// A small valid RGB PNG (stored deflate blocks), its pattern chosen by `seed`.
std::string SampleTinyPng(int width, int height, uint64_t seed);

// The "PointData" blob of one point: >= 200 bytes with the grid coordinates as
// consecutive big-endian doubles (north, east, elevation) as the last plausible
// pair, a position tag run and the receiver serial among the last printable runs.
std::string SamplePointData(int index, std::string_view name, std::string_view code, double north, double east,
                            double elev, double lat, double lon, double height, std::string_view receiverSerial);

// The last offset at which two consecutive big-endian doubles both lie strictly
// between 1000 and 1000000, or -1. The generator keeps its blobs such that this
// is the offset of the point's own coordinates.
long LastPlausibleCoordinatePair(std::string_view blob);

}  // namespace velmaro
