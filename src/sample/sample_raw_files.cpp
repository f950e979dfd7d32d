/*
 * Writes a project's measurements as two text survey logs, each line ending in CR LF. Both logs
 * start with a job record and a mode line, then give each measurement a block of records and "--"
 * comment lines. The raw file carries epoch, receiver, base and grid records. The rw5 file carries
 * a geodetic GPS record, followed by a commented-out grid record and statistics lines. Base
 * stations come from ctx.SiteRef->Bases indexed by each measurement's Base, so that list needs an
 * entry for every Base value used.
 */
#include "sample/sample_raw_files.hpp"

#include "common/number_format.hpp"
#include "common/text.hpp"
#include "sample/sample_encoding.hpp"
#include "sample/sample_site.hpp"

namespace velmaro::sample {
namespace {

void AppendBaseRecord(std::string& out, const TStation& s) {
  out += "HCBS,BSNMbase_";
  out += s.Name;
  out += ",BSWB";
  AppendFixed(out, s.Lat, 8);
  out += ",BSWL";
  AppendFixed(out, s.Lon, 8);
  out += ",BSWH";
  AppendFixed(out, s.Height, 3);
  out += "\r\n";
}

void AppendJobRecord(std::string& out, const std::string& project, const TMoment& m) {
  out += "JB,NM";
  out += project;
  out += ",DT";
  AppendDateDmy(out, m.Day);
  out += ",TM";
  AppendTimeOfDay(out, m.Ms, false);
  out += "\r\n";
}

void AppendGridRecord(std::string& out, const TMeasurement& m) {
  out += "GS,PN";
  out += m.Name;
  out += ",N ";
  AppendFixed(out, m.North, 3);
  out += ",E ";
  AppendFixed(out, m.East, 3);
  out += ",EL ";
  AppendFixed(out, m.Elev, 3);
  out += ",--";
  AppendInt(out, m.Code);
  out += "\r\n";
}

std::string MountPointOf(const TStation& s) { return std::string(s.Name) + "_RTCM32"; }

}  // namespace

std::string BuildRawFile(const std::string& project, const std::vector<TMeasurement>& ms, const TSeriesContext& ctx) {
  const TSite& site = *ctx.SiteRef;
  std::string out;
  out.reserve(ms.size() * 480 + 512);
  // An empty series still gets a job record, dated from ctx.Start.
  AppendJobRecord(out, project, ms.empty() ? ctx.Start : ms.front().When);
  out += "MO,AD0,UN2,SF1.00000000,EC1,EO0.0,AU0\r\n";
  out += "--Lumetra G7 GNSS, S/N ";
  out += ctx.Serial;
  out += "\r\n--Koordináta-rendszer: EOV (HD72), magasság: EOMA\r\n";
  out += "AH,DC1,\r\n";
  // It starts at base 0, so the first measurement writes a change note only if it already uses
  // another base.
  int base = 0;
  for (const TMeasurement& m : ms) {
    // A new field day repeats the job record with that day's date and time, before the
    // measurement's block.
    if (m.NewDay) AppendJobRecord(out, project, m.When);
    if (m.Base != base) {
      out += "--Bázisállomás váltás: ";
      out += site.Bases[base].Name;
      out += " -> ";
      out += site.Bases[m.Base].Name;
      out += "\r\n";
      base = m.Base;
    }
    const TStation& st = site.Bases[m.Base];
    out += "--GNSS Statistics RT: Obs=";
    AppendInt(out, m.Epochs);
    out += ", Solution=";
    out += m.Fixed ? "RTK Fixed" : "RTK Float";
    out += ", PDOPMax=";
    AppendFixed(out, m.PdopMax, 2);
    out += ", SVMin=";
    AppendInt(out, m.SvMin);
    out += ", StdDevH=";
    AppendFixed(out, m.StdDevH, 3);
    out += ", StdDevV=";
    AppendFixed(out, m.StdDevV, 3);
    out += ", MountPoint=";
    out += MountPointOf(st);
    out += "\r\n--Antenna: Desc=";
    out += kAntennaDesc;
    out += ", True=";
    AppendFixed(out, m.AntennaHeight, 3);
    out += "m\r\n";
    if (m.Tilt) {
      out += "--Tilt: Angle=";
      AppendFixed(out, m.TiltAngle, 1);
      out += ", Azimuth=";
      AppendFixed(out, m.TiltAzimuth, 1);
      out += "\r\n";
    }
    out += "EP,TM";
    AppendTimeOfDay(out, m.When.Ms, true);
    out += ",LA";
    AppendFixed(out, m.Lat, 8);
    out += ",LN";
    AppendFixed(out, m.Lon, 8);
    out += ",HT";
    AppendFixed(out, m.Height, 3);
    out += "\r\nHCRV,NALL";
    AppendInt(out, m.SatTracked);
    out += ",NGPS";
    // The tracked count is split into three constellations that add back up: 20 gives 7, 5 and 8.
    AppendInt(out, m.SatTracked / 3 + 1);
    out += ",NGLO";
    AppendInt(out, m.SatTracked / 4);
    out += ",NGAL";
    AppendInt(out, m.SatTracked - m.SatTracked / 3 - 1 - m.SatTracked / 4);
    out += "\r\n";
    // The base and grid records close each measurement's block, after its epoch and receiver
    // records.
    AppendBaseRecord(out, st);
    AppendGridRecord(out, m);
  }
  return out;
}

namespace {

void AppendStationRecord(std::string& out, const TStation& s) {
  out += "BP,PNbase_";
  out += s.Name;
  out += ",LA";
  AppendFixed(out, s.Lat, 8);
  out += ",LN";
  AppendFixed(out, s.Lon, 8);
  out += ",EL";
  AppendFixed(out, s.Height, 3);
  out += ",AG0.000,PA0.000,ATAPC,SRRTK,--";
  out += MountPointOf(s);
  out += "\r\n";
}

}  // namespace

std::string BuildRw5File(const std::string& project, const std::vector<TMeasurement>& ms, const TSeriesContext& ctx) {
  const TSite& site = *ctx.SiteRef;
  std::string out;
  out.reserve(ms.size() * 420 + 512);
  AppendJobRecord(out, project, ms.empty() ? ctx.Start : ms.front().When);
  out += "MO,AD0,UN2,SF1.00000000,EC1,EO0.0,AU0\r\n";
  out += "--Lumetra G7 GNSS, S/N ";
  out += ctx.Serial;
  out += "\r\n--PDOP Avg: 0.00 Min: 0.00 Max: 0.00\r\n";  // before any point: not a point's figure
  // Starting at -1 writes the first station record before the first point, and a new one at each
  // base change.
  int base = -1;
  for (const TMeasurement& m : ms) {
    if (m.Base != base) {
      AppendStationRecord(out, site.Bases[m.Base]);
      out += "--Number of Satellites Avg: 0.0 Min: 0 Max: 0\r\n";  // belongs to no point
      base = m.Base;
    }
    out += "GPS,PN";
    out += m.Name;
    out += ",LA";
    // Latitude and longitude get 9 decimals here, against 8 in the raw file.
    AppendFixed(out, m.Lat, 9);
    out += ",LN";
    AppendFixed(out, m.Lon, 9);
    out += ",EL";
    AppendFixed(out, m.Height, 3);
    out += ",--";
    AppendInt(out, m.Code);
    // The "--" prefix turns the grid record that follows into a comment line.
    out += "\r\n--";
    AppendGridRecord(out, m);
    // Points without statistics skip the whole block but still get their date and time lines.
    if (m.HasStats) {
      out += "--Valid Readings: ";
      AppendInt(out, m.Epochs);
      out += " of ";
      AppendInt(out, m.Epochs);
      out += "\r\n--Fixed Readings: ";
      // A float point reports zero fixed readings out of its epochs.
      AppendInt(out, m.Fixed ? m.Epochs : 0);
      out += " of ";
      AppendInt(out, m.Epochs);
      out += "\r\n--PDOP Avg: ";
      AppendFixed(out, m.PdopAvg, 2);
      out += " Min: ";
      AppendFixed(out, m.PdopMin, 2);
      out += " Max: ";
      AppendFixed(out, m.PdopMax, 2);
      out += "\r\n--AGE Avg: ";
      AppendFixed(out, m.AgeAvg, 1);
      out += " Min: ";
      AppendFixed(out, m.AgeMin, 1);
      out += " Max: ";
      AppendFixed(out, m.AgeMax, 1);
      out += "\r\n--Number of Satellites Avg: ";
      AppendFixed(out, m.SatAvg, 1);
      out += " Min: ";
      AppendInt(out, m.SatMin);
      out += " Max: ";
      AppendInt(out, m.SatMax);
      out += "\r\n";
    }
    out += "--DT";
    AppendDateDmy(out, m.When.Day);
    out += "\r\n--TM";
    AppendTimeOfDay(out, m.When.Ms, false);
    out += "\r\n";
  }
  return out;
}

}  // namespace velmaro::sample
