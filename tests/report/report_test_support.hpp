/*
 * Builds survey points with fixed field values so that report tests can compare formatted output
 * against exact expected text. At combines a calendar date and a time of day into one TDateTime.
 * The two point builders cover a point measured by the receiver and a point known only from the
 * project database.
 */
#pragma once
// Small fixtures shared by the report tests.
#include <string>

#include "common/date_time.hpp"
#include "survey/survey_types.hpp"

namespace velmaro::test {

// The date part and the time-of-day part are encoded separately and then added, because TDateTime
// holds days with the time as a fraction. Both parts start at zero.
inline TDateTime At(int year, int month, int day, int hour, int minute, int second) {
  TDateTime date = 0, time = 0;
  TryEncodeDate(year, month, day, date);
  TryEncodeTime(hour, minute, second, 0, time);
  return date + time;
}

// A fully measured point, as point assembly would produce it.
inline TSurveyPoint MeasuredPoint(const std::string& name, int seqNo) {
  TSurveyPoint p;
  p.PName = name;
  p.SeqNo = seqNo;
  p.CodeNumber = 101;
  p.CodeName = "Fa";
  p.PType = "Mért pont";
  // North and East are offset by seqNo, so points built with different sequence numbers sit at
  // different positions.
  p.North = 245678.1234 + seqNo;
  p.East = 650123.45678 + seqNo;
  p.Elev = 112.3456;
  p.Lat = 47.123456789;
  p.Lon = 19.0123456789;
  p.Alt = 156.789;
  p.PoleHeight = 2.0;
  p.LocalDateTime = At(2023, 6, 26, 10, 15, 0);
  // UTC is set a fixed fraction of a day before local time.
  p.UtcDateTime = p.LocalDateTime - 0.0833333358168602;
  p.Epoch = 5;
  p.Solution = "FIX";
  p.HRMS = 0.0124;
  p.VRMS = 0.0216;
  p.PDOP = 1.6;
  p.SatUsed = 18;
  p.SatTracked = 24;
  p.CutoffAngle = 10;
  p.TiltCompensation = "Nem";
  p.CorrectionAge = 2;
  p.HasCorrectionAge = true;
  p.BaseName = "BUTE";
  p.BaseMountPoint = "RTCM3_MSM";
  p.BaseLat = 47.4808;
  p.BaseLon = 19.0566;
  p.BaseAlt = 180.5;
  return p;
}

// A point known only from the project database.
inline TSurveyPoint DatabaseOnlyPoint(const std::string& name, int seqNo, bool hasElev) {
  TSurveyPoint p;
  p.PName = name;
  p.SeqNo = seqNo;
  p.CodeNumber = 7;
  p.CodeName = "ismeretlen (7)";
  p.PType = "Bevitt pont";
  p.North = 245000.5;
  p.East = 650000.25;
  // Without an elevation, Elev is zero and HasElev marks the height as absent.
  p.Elev = hasElev ? 101.5 : 0;
  p.HasElev = hasElev;
  p.DatabaseOnly = true;
  return p;
}

}  // namespace velmaro::test
