#include "ui/win32/main_window.hpp"

#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "common/text.hpp"
#include "platform/user_locale.hpp"
#include "sources/software_detection.hpp"
#include "ui/preview_text.hpp"
#include "ui/vitel_rows.hpp"
#include "ui/win32/file_dialogs.hpp"
#include "ui/win32/instrument_prompt_dialog.hpp"
#include "ui/win32/regional_format.hpp"
#include "ui/win32/ui_metrics.hpp"
#include "ui/window_placement.hpp"

namespace velmaro::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"VelmaroSurveyReportMain";
constexpr wchar_t kPanelClass[] = L"VelmaroSurveyReportPanel";
constexpr wchar_t kCaption[] = L"Velmaro Survey Report";
constexpr UINT_PTR kScanTimerId = 1;
constexpr UINT_PTR kSubclassId = 1;

// Sizes at 96 DPI.
constexpr int kClientWidth = 1086, kClientHeight = 650;
constexpr int kMinClientWidth = 900, kMinClientHeight = 560;
constexpr int kTopStripHeight = 32, kBottomStripHeight = 67;
constexpr int kConnectionHeight = 110;
constexpr int kSplitterWidth = 5;
constexpr int kMinLeftWidth = 200, kMinRightWidth = 320;
constexpr int kEditHeight = 23, kButtonHeight = 25, kLabelHeight = 17;

constexpr double kMinInsertScale = 0.1, kMaxInsertScale = 100.0, kInsertScaleStep = 0.1;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

bool IsTabPage(HWND panel) {
  switch (GetDlgCtrlID(panel)) {
    case kIdCablePage:
    case kIdWifiPage:
    case kIdFieldbookPage:
    case kIdPointsPage:
    case kIdSettingsPage:
      return true;
    default:
      return false;
  }
}

// The background of a panel: with visual styles a tab control's body is drawn
// in the window colour, so its pages take that; otherwise the dialog colour.
COLORREF PanelColour(HWND panel) {
  return GetSysColor(IsTabPage(panel) && IsAppThemed() ? COLOR_WINDOW : COLOR_BTNFACE);
}
HBRUSH PanelBrush(HWND panel) {
  return GetSysColorBrush(IsTabPage(panel) && IsAppThemed() ? COLOR_WINDOW : COLOR_BTNFACE);
}

void RegisterClasses(WNDPROC windowProc, WNDPROC panelProc) {
  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.style = CS_HREDRAW | CS_VREDRAW;
  main.lpfnWndProc = windowProc;
  main.hInstance = Instance();
  main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  main.lpszClassName = kWindowClass;
  main.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
  if (main.hIcon == nullptr) main.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  RegisterClassExW(&main);  // a second window of the process finds it registered

  WNDCLASSEXW panel{};
  panel.cbSize = sizeof panel;
  panel.lpfnWndProc = panelProc;
  panel.hInstance = Instance();
  panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  panel.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  panel.lpszClassName = kPanelClass;
  RegisterClassExW(&panel);
}

// The system's AdjustWindowRectExForDpi where it exists (Windows 10 1607 and
// later), else the classic call, whose metrics are the primary screen's.
void AdjustFrame(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  using TAdjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust =
      reinterpret_cast<TAdjust>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"),
                                                                        "AdjustWindowRectExForDpi")));
  if (adjust != nullptr)
    adjust(&rect, style, FALSE, exStyle, dpi);
  else
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

// An edit control takes CR LF as its line break.
std::wstring EditText(const std::string& utf8) {
  std::string text;
  text.reserve(utf8.size() + utf8.size() / 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\r') {
      text += "\r\n";
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      text += "\r\n";
    } else {
      text += c;
    }
  }
  return WideFromUtf8(text);
}

void MoveControl(HWND control, int x, int y, int width, int height) {
  if (control != nullptr) MoveWindow(control, x, y, std::max(0, width), std::max(0, height), TRUE);
}

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetChecked(HWND box, bool checked) {
  SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The module's four-part file version ("1.0.0.0"), or "" without a version resource.
std::string ProgramFileVersion() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return {};
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO))
    return {};
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

// The insert scale as the spin box shows it: three decimals, the user's
// decimal separator.
std::string ScaleText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text = buffer;
  const std::string separator = UserDecimalSeparator();
  if (separator != ".") {
    const size_t dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, separator);
  }
  return text;
}

// The typed insert scale with either separator; nullopt when it is no number.
std::optional<double> ParseScale(std::string text) {
  text = Trim(text);
  const std::string separator = UserDecimalSeparator();
  if (separator != "." && !separator.empty()) {
    const size_t at = text.find(separator);
    if (at != std::string::npos) text.replace(at, separator.size(), ".");
  }
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

double ClampScale(double value) {
  value = std::round(value * 1000.0) / 1000.0;
  return std::clamp(value, kMinInsertScale, kMaxInsertScale);
}

}  // namespace

// --- creation --------------------------------------------------------------

TfrmMain::TfrmMain(const std::string& programDir, TDeviceScan::TScanFunction scan) {
  logic_ = std::make_unique<TMainForm>(*this, programDir);
  deviceScan_ = std::make_unique<TDeviceScan>(
      *this, [this](const TFileSource& source) { logic_->LoadProjects(source); }, std::move(scan));
  deviceScan_->HoldResultsWhile([this] { return logic_->JobRunning(); });
  windowBrush_ = GetSysColorBrush(COLOR_WINDOW);
  RegisterClasses(&TfrmMain::WindowProc, &TfrmMain::PanelProc);
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, kCaption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                          kClientWidth, kClientHeight, nullptr, nullptr, Instance(), this);
  if (hwnd_ == nullptr) throw std::runtime_error("Nem sikerült létrehozni a program ablakát.");
  dpi_ = WindowDpi(hwnd_);
  BuildControls();
  ApplyFonts();
  ResizeToDesignedSize();
  FormCreate();
  formCreated_ = true;
  Layout();
}

TfrmMain::~TfrmMain() {
  // A scan still running is left to finish and free itself.
  deviceScan_->AbandonScan();
  if (hwnd_ != nullptr) {
    KillTimer(hwnd_, kScanTimerId);
    closed_ = true;  // destroying is not closing: nothing is saved
    DestroyWindow(hwnd_);
  }
  if (projectImages_ != nullptr) ImageList_Destroy(projectImages_);
}

int TfrmMain::S(int pixelsAt96) const { return ScaleForDpi(pixelsAt96, dpi_); }

HWND TfrmMain::MakePanel(HWND parent, int id, bool visible, DWORD extraStyle) {
  return CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                         WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0) | extraStyle, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
}

HWND TfrmMain::MakeControl(HWND parent, const wchar_t* className, const std::string& text, DWORD style, int id,
                           DWORD exStyle) {
  return CreateWindowExW(exStyle, className, WideFromUtf8(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
}

void TfrmMain::BuildControls() {
  // Top strip: manual folder choice; hidden as delivered, complete when shown.
  pnlTop = MakePanel(hwnd_, kIdTopStrip, false);
  lblSource = MakeControl(pnlTop, WC_STATICW, "Forrás mappa (kézi tallózással, ha nem eszközről dolgozol):",
                          SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, kIdSourceLabel);
  edtSource = MakeControl(pnlTop, WC_EDITW, "", ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, kIdSource,
                          WS_EX_CLIENTEDGE);
  btnBrowse = MakeControl(pnlTop, WC_BUTTONW, "Tallózás...", BS_PUSHBUTTON | WS_TABSTOP, kIdBrowse);

  // Left column: the connection pages above the project list. The tab
  // control draws the tabs and the frame; the pages are panels laid over it.
  pgConnection = MakeControl(hwnd_, WC_TABCONTROLW, "", WS_CLIPSIBLINGS | WS_TABSTOP, kIdConnection);
  tsCable = MakePanel(hwnd_, kIdCablePage, true);
  cmbDevices = MakeControl(tsCable, WC_COMBOBOXW, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kIdDevices);
  btnScanDevices = MakeControl(tsCable, WC_BUTTONW, "Keresés", BS_PUSHBUTTON | BS_FLAT | WS_TABSTOP, kIdScanDevices);
  tsWifi = MakePanel(hwnd_, kIdWifiPage, false);
  lblWifiOctet = MakeControl(tsWifi, WC_STATICW, "Vezérlő IP-címének utolsó tagja (pl. 171):", SS_LEFT | SS_NOPREFIX,
                             kIdWifiOctetLabel);
  edtWifiOctet = MakeControl(tsWifi, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kIdWifiOctet, WS_EX_CLIENTEDGE);
  SendMessageW(edtWifiOctet, EM_SETLIMITTEXT, 15, 0);
  SetWindowSubclass(edtWifiOctet, &TfrmMain::OctetEditProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  btnConnectNetwork = MakeControl(tsWifi, WC_BUTTONW, "Csatlakozás", BS_PUSHBUTTON | WS_TABSTOP, kIdConnectNetwork);

  // The window owns the image list (it is made again for a new DPI).
  lvProjects = MakeControl(
      hwnd_, WC_LISTVIEWW, "",
      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | WS_TABSTOP | WS_CLIPSIBLINGS, kIdProjects);
  ListView_SetExtendedListViewStyle(lvProjects, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP |
                                                    LVS_EX_INFOTIP);
  SetWindowTheme(lvProjects, L"Explorer", nullptr);
  const struct {
    const char* text;
    int width;
  } columns[] = {{"Név", 205}, {"Utoljára módosítva", 123}, {"Adat", 0}};
  for (int i = 0; i < 3; ++i) {
    std::wstring text = WideFromUtf8(columns[i].text);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    column.fmt = LVCFMT_LEFT;
    column.pszText = text.data();
    column.cx = S(columns[i].width);
    column.iSubItem = i;
    SendMessageW(lvProjects, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  CreateProjectImages();

  // Right side: the previews and the settings.
  pgPreview = MakeControl(hwnd_, WC_TABCONTROLW, "", WS_CLIPSIBLINGS | WS_TABSTOP, kIdPreview);
  const char* pages[] = {"Mérési jegyzőkönyv", "Koordináta jegyzék", "Beállítások"};
  for (int i = 0; i < 3; ++i) {
    std::wstring text = WideFromUtf8(pages[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(pgPreview, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  const DWORD memoStyle = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL |
                          WS_TABSTOP | ES_NOHIDESEL;
  tsFieldbook = MakePanel(hwnd_, kIdFieldbookPage, true);
  memoFieldbook = MakeControl(tsFieldbook, WC_EDITW, "", memoStyle, kIdFieldbook, WS_EX_CLIENTEDGE);
  tsPoints = MakePanel(hwnd_, kIdPointsPage, false);
  memoPoints = MakeControl(tsPoints, WC_EDITW, "", memoStyle, kIdPoints, WS_EX_CLIENTEDGE);
  for (HWND memo : {memoFieldbook, memoPoints}) SendMessageW(memo, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);

  tsSettings = MakePanel(hwnd_, kIdSettingsPage, false, WS_VSCROLL);
  grpTemplates = MakeControl(tsSettings, WC_BUTTONW, "Sablonok", BS_GROUPBOX, kIdTemplatesGroup);
  grpDxf = MakeControl(tsSettings, WC_BUTTONW, "DXF", BS_GROUPBOX, kIdDxfGroup);
  grpGis = MakeControl(tsSettings, WC_BUTTONW, "GIS", BS_GROUPBOX, kIdGisGroup);
  lblOperator = MakeControl(tsSettings, WC_STATICW, "Felmérő neve:", SS_LEFT | SS_NOPREFIX, kIdOperatorLabel);
  edtOperator = MakeControl(tsSettings, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kIdOperator, WS_EX_CLIENTEDGE);
  lblVitel = MakeControl(tsSettings, WC_STATICW, "Műszer gyári szám -> VITEL licenc hozzárendelés:",
                         SS_LEFT | SS_NOPREFIX, kIdVitelLabel);
  sgVitel.Create(tsSettings, kIdVitel, dpi_);
  lblFieldbookTemplate =
      MakeControl(tsSettings, WC_STATICW, "Mérési jegyzőkönyv sablon:", SS_LEFT | SS_NOPREFIX, kIdFieldbookTemplateLabel);
  edtFieldbookTemplate =
      MakeControl(tsSettings, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kIdFieldbookTemplate, WS_EX_CLIENTEDGE);
  btnFieldbookTemplateBrowse =
      MakeControl(tsSettings, WC_BUTTONW, "...", BS_PUSHBUTTON | WS_TABSTOP, kIdFieldbookTemplateBrowse);
  btnFieldbookTemplateDefault =
      MakeControl(tsSettings, WC_BUTTONW, "×", BS_PUSHBUTTON | WS_TABSTOP, kIdFieldbookTemplateDefault);
  lblPointsTemplate =
      MakeControl(tsSettings, WC_STATICW, "Koordináta jegyzék sablon:", SS_LEFT | SS_NOPREFIX, kIdPointsTemplateLabel);
  edtPointsTemplate =
      MakeControl(tsSettings, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kIdPointsTemplate, WS_EX_CLIENTEDGE);
  btnPointsTemplateBrowse =
      MakeControl(tsSettings, WC_BUTTONW, "...", BS_PUSHBUTTON | WS_TABSTOP, kIdPointsTemplateBrowse);
  btnPointsTemplateDefault =
      MakeControl(tsSettings, WC_BUTTONW, "×", BS_PUSHBUTTON | WS_TABSTOP, kIdPointsTemplateDefault);
  const std::wstring hint = WideFromUtf8("<alapértelmezett>");
  for (HWND edit : {edtFieldbookTemplate, edtPointsTemplate})
    SendMessageW(edit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(hint.c_str()));
  lblInsertScale = MakeControl(tsSettings, WC_STATICW, "Pont blokk beillesztés léptéke:",
                               SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, kIdInsertScaleLabel);
  fseInsertScale = MakeControl(tsSettings, WC_EDITW, "", ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP, kIdInsertScale,
                               WS_EX_CLIENTEDGE);
  SetWindowSubclass(fseInsertScale, &TfrmMain::ScaleEditProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  udInsertScale = MakeControl(tsSettings, UPDOWN_CLASSW, "", UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                              kIdInsertScaleSpin);
  SendMessageW(udInsertScale, UDM_SETBUDDY, reinterpret_cast<WPARAM>(fseInsertScale), 0);
  // The arrows only report steps (UDN_DELTAPOS); the value lives in the edit
  // box. A wide range keeps both arrows usable.
  SendMessageW(udInsertScale, UDM_SETRANGE32, static_cast<WPARAM>(-30000), 30000);
  SendMessageW(udInsertScale, UDM_SETPOS32, 0, 0);
  chkWriteEovProjection =
      MakeControl(tsSettings, WC_BUTTONW, "EOV vetületfájl (.prj) a Shapefile-ok mellé (EPSG:23700)",
                  BS_AUTOCHECKBOX | WS_TABSTOP, kIdWriteEovProjection);
  BuildTolerancesGroup();
  btnSaveSettings =
      MakeControl(tsSettings, WC_BUTTONW, "Beállítások mentése", BS_PUSHBUTTON | WS_TABSTOP, kIdSaveSettings);

  // Bottom strip: the two actions and the export choices.
  pnlBottom = MakePanel(hwnd_, kIdBottomStrip, true);
  btnGenerate = MakeControl(pnlBottom, WC_BUTTONW, "Jegyzőkönyv generálása", BS_DEFPUSHBUTTON | WS_TABSTOP, kIdGenerate);
  btnExport = MakeControl(pnlBottom, WC_BUTTONW, "Exportálás...", BS_PUSHBUTTON | WS_TABSTOP, kIdExport);
  const struct {
    HWND* box;
    const char* text;
    int id;
  } checks[] = {{&chkZipProject, "Teljes projekt mentése ZIP-be is", kIdZipProject},
                {&chkSavePointsToDXF, "Pontok és rajzelemek mentése DXF-be", kIdSavePointsToDXF},
                {&chkExportImages, "Fotók exportálása", kIdExportImages},
                {&chkExportGisPolygons, "GIS Poligon exportálás", kIdExportGisPolygons},
                {&chkExportGisPolygonPoints, "GIS Poligon pont exportálás", kIdExportGisPolygonPoints},
                {&chkExportKmz, "Google Earth (KMZ)", kIdExportKmz}};
  for (const auto& check : checks)
    *check.box = MakeControl(pnlBottom, WC_BUTTONW, check.text, BS_AUTOCHECKBOX | WS_TABSTOP, check.id);

  sbMain = MakeControl(hwnd_, STATUSCLASSNAMEW, "", SBARS_SIZEGRIP, kIdStatusBar);

  ttHints = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                            0, hwnd_, nullptr, Instance(), nullptr);
  for (HWND reset : {btnFieldbookTemplateDefault, btnPointsTemplateDefault}) AddHint(reset, "Alapértelmezett");

  // The pages lie above the tab controls that frame them (a new child window
  // goes below its older siblings), and the group boxes below the controls
  // they frame.
  const struct {
    HWND tab;
    std::vector<HWND> pages;
  } tabs[] = {{pgConnection, {tsCable, tsWifi}}, {pgPreview, {tsFieldbook, tsPoints, tsSettings}}};
  for (const auto& tab : tabs)
    for (HWND page : tab.pages) {
      HWND above = GetWindow(tab.tab, GW_HWNDPREV);
      SetWindowPos(page, above != nullptr ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  for (HWND group : {grpTemplates, grpDxf, grpGis})
    SetWindowPos(group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(grpTolerances, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  UpdateConnectionTabs();
}

void TfrmMain::BuildTolerancesGroup() {
  grpTolerances = MakeControl(tsSettings, WC_BUTTONW, "Tűréshatárok", BS_GROUPBOX, kIdTolerancesGroup);
  for (size_t i = 0; i < kLimitFieldCount; ++i) {
    const TLimitField& field = LimitFields()[i];
    const int offset = static_cast<int>(i);
    lblTolerances[i] = MakeControl(tsSettings, WC_STATICW, std::string(field.Label),
                                   SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, kIdToleranceLabels + offset);
    edtTolerances[i] = MakeControl(tsSettings, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kIdToleranceEdits + offset,
                                   WS_EX_CLIENTEDGE);
    SendMessageW(edtTolerances[i], EM_SETLIMITTEXT, 20, 0);
  }
  chkFloatIsBreach = MakeControl(tsSettings, WC_BUTTONW, std::string(kFloatIsBreachLabel), BS_AUTOCHECKBOX | WS_TABSTOP,
                                 kIdFloatIsBreach);
}

void TfrmMain::CreateProjectImages() {
  const int size = S(16);
  HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 1);
  SHFILEINFOW info{};
  const UINT flags = SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | (size > 20 ? SHGFI_LARGEICON : SHGFI_SMALLICON);
  if (SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags) != 0 && info.hIcon != nullptr) {
    ImageList_AddIcon(images, info.hIcon);
    DestroyIcon(info.hIcon);
  }
  // The list lets go of the old list before it is freed.
  ListView_SetImageList(lvProjects, images, LVSIL_SMALL);
  if (projectImages_ != nullptr) ImageList_Destroy(projectImages_);
  projectImages_ = images;
}

void TfrmMain::AddHint(HWND control, const std::string& text) {
  if (ttHints == nullptr) return;
  std::wstring wide = WideFromUtf8(text);
  TTTOOLINFOW tool{};
  // The size every version of the common controls takes.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = wide.data();
  SendMessageW(ttHints, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TfrmMain::ApplyFonts() {
  EnumChildWindows(
      hwnd_,
      [](HWND child, LPARAM dpi) -> BOOL {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont(static_cast<UINT>(dpi))), FALSE);
        return TRUE;
      },
      static_cast<LPARAM>(dpi_));
  for (HWND caption : {lblSource, lblOperator, lblVitel})
    SendMessageW(caption, WM_SETFONT, reinterpret_cast<WPARAM>(UiBoldFont(dpi_)), FALSE);
  for (HWND memo : {memoFieldbook, memoPoints})
    SendMessageW(memo, WM_SETFONT, reinterpret_cast<WPARAM>(MonospaceFont(dpi_)), FALSE);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

int TfrmMain::TextWidth(HWND control, const std::string& text) const {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  const std::wstring wide = WideFromUtf8(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

RECT TfrmMain::ClientSize() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return r;
}

void TfrmMain::ResizeToDesignedSize() {
  RECT frame{0, 0, S(kClientWidth), S(kClientHeight)};
  AdjustFrame(frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
              static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- layout ----------------------------------------------------------------

void TfrmMain::Layout() {
  if (hwnd_ == nullptr || sbMain == nullptr) return;
  const RECT client = ClientSize();
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return;

  SendMessageW(sbMain, WM_SIZE, 0, 0);
  RECT status{};
  GetWindowRect(sbMain, &status);
  const int statusHeight = status.bottom - status.top;

  int top = 0;
  if (IsWindowVisible(pnlTop)) {
    MoveControl(pnlTop, 0, 0, width, S(kTopStripHeight));
    const int h = S(kTopStripHeight), m = S(6);
    const int labelWidth = TextWidth(lblSource, WindowTextUtf8(lblSource)) + S(4);
    const int buttonWidth = TextWidth(btnBrowse, "Tallózás...") + S(24);
    MoveControl(lblSource, m, 0, labelWidth, h);
    MoveControl(btnBrowse, width - m - buttonWidth, (h - S(kButtonHeight)) / 2, buttonWidth, S(kButtonHeight));
    MoveControl(edtSource, m * 2 + labelWidth, (h - S(kEditHeight)) / 2, width - labelWidth - buttonWidth - m * 4,
                S(kEditHeight));
    top = h;
  }

  const int bottomTop = height - statusHeight - S(kBottomStripHeight);
  RECT strip{0, bottomTop, width, bottomTop + S(kBottomStripHeight)};
  MoveControl(pnlBottom, strip.left, strip.top, width, S(kBottomStripHeight));
  LayoutBottomStrip(RECT{0, 0, width, S(kBottomStripHeight)});

  // The splitter keeps both sides usable.
  int left = S(leftWidth96_);
  left = std::max(S(kMinLeftWidth), std::min(left, width - S(kSplitterWidth) - S(kMinRightWidth)));
  left = std::max(left, S(kMinLeftWidth) / 2);

  const int margin = S(4);
  const int middleTop = top + margin, middleBottom = bottomTop - margin;
  MoveControl(pgConnection, margin, middleTop, left - margin, S(kConnectionHeight));
  RECT connectionPage{margin, middleTop, left, middleTop + S(kConnectionHeight)};
  SendMessageW(pgConnection, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&connectionPage));
  for (HWND page : {tsCable, tsWifi})
    MoveControl(page, connectionPage.left, connectionPage.top, connectionPage.right - connectionPage.left,
                connectionPage.bottom - connectionPage.top);
  const RECT pageArea{0, 0, connectionPage.right - connectionPage.left, connectionPage.bottom - connectionPage.top};
  LayoutCablePage(pageArea);
  LayoutWifiPage(pageArea);

  const int listTop = middleTop + S(kConnectionHeight) + S(6);
  MoveControl(lvProjects, margin, listTop, left - margin, middleBottom - listTop);

  const int rightLeft = left + S(kSplitterWidth);
  MoveControl(pgPreview, rightLeft, middleTop, width - rightLeft - margin, middleBottom - middleTop);
  RECT previewPage{rightLeft, middleTop, width - margin, middleBottom};
  SendMessageW(pgPreview, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&previewPage));
  const int pageWidth = previewPage.right - previewPage.left, pageHeight = previewPage.bottom - previewPage.top;
  for (HWND page : {tsFieldbook, tsPoints, tsSettings})
    MoveControl(page, previewPage.left, previewPage.top, pageWidth, pageHeight);
  const int memoMargin = S(4);
  MoveControl(memoFieldbook, memoMargin, memoMargin, pageWidth - 2 * memoMargin, pageHeight - 2 * memoMargin);
  MoveControl(memoPoints, memoMargin, memoMargin, pageWidth - 2 * memoMargin, pageHeight - 2 * memoMargin);
  LayoutSettingsPage(RECT{0, 0, pageWidth, pageHeight});
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TfrmMain::LayoutCablePage(const RECT& page) {
  const int m = S(6);
  const int buttonWidth = TextWidth(btnScanDevices, "Keresés") + S(20);
  const int width = page.right - page.left;
  MoveControl(cmbDevices, m, m, width - buttonWidth - m * 3, S(200));
  RECT combo{};
  GetWindowRect(cmbDevices, &combo);
  const int comboHeight = combo.bottom - combo.top;
  MoveControl(btnScanDevices, width - m - buttonWidth, m + (comboHeight - S(kButtonHeight)) / 2, buttonWidth,
              S(kButtonHeight));
}

void TfrmMain::LayoutWifiPage(const RECT& page) {
  const int m = S(6);
  const int width = page.right - page.left;
  const int buttonWidth = TextWidth(btnConnectNetwork, "Csatlakozás") + S(24);
  MoveControl(lblWifiOctet, m, m, width - 2 * m, S(kLabelHeight));
  const int y = m + S(kLabelHeight) + S(4);
  MoveControl(edtWifiOctet, m, y, width - buttonWidth - m * 3, S(kEditHeight));
  MoveControl(btnConnectNetwork, width - m - buttonWidth, y - 1, buttonWidth, S(kButtonHeight));
}

void TfrmMain::LayoutSettingsPage(const RECT& page) {
  settingsPage_ = page;
  const int height = page.bottom - page.top;
  int width = page.right - page.left;
  if (width <= 0 || height <= 0) return;
  const int leastGrid = sgVitel.HeightForRows(kMinVisibleVitelRows);
  int content = LayoutSettingsContent(width, 0, leastGrid, false);
  const bool scrolls = content > height;
  ShowScrollBar(tsSettings, SB_VERT, scrolls ? TRUE : FALSE);
  if (scrolls) {
    // The scroll bar takes its width from the page.
    RECT client{};
    GetClientRect(tsSettings, &client);
    if (client.right > 0 && client.right < width) width = client.right;
    content = LayoutSettingsContent(width, 0, leastGrid, false);
  }
  settingsScroll_ = scrolls ? std::clamp(settingsScroll_, 0, content - height) : 0;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMax = scrolls ? content - 1 : 0;
  info.nPage = scrolls ? static_cast<UINT>(height) : 0;
  info.nPos = settingsScroll_;
  SetScrollInfo(tsSettings, SB_VERT, &info, TRUE);
  if (!scrolls) ShowScrollBar(tsSettings, SB_VERT, FALSE);
  LayoutSettingsContent(width, -settingsScroll_, scrolls ? leastGrid : leastGrid + height - content, true);
}

int TfrmMain::LayoutSettingsContent(int width, int top, int gridHeight, bool place) {
  const auto move = [place](HWND control, int x, int y, int w, int h) {
    if (place) MoveControl(control, x, y, w, h);
  };
  const int m = S(9), gap = S(6);
  const int inner = width - 2 * m;
  const int labelH = S(kLabelHeight), editH = S(kEditHeight), buttonH = S(kButtonHeight);
  const int groupPad = S(10), groupTitle = S(18);

  int y = top + m;
  move(lblOperator, m, y, inner, labelH);
  y += labelH + S(2);
  move(edtOperator, m, y, inner, editH);
  y += editH + gap;
  move(lblVitel, m, y, inner, labelH);
  y += labelH + S(2);
  if (place) sgVitel.SetBounds(RECT{m, y, m + inner, y + gridHeight});
  y += gridHeight + gap;

  // The templates, each on one row: its name, the path, browse, back to the default.
  const int rowH = std::max(editH, buttonH);
  const int templatesHeight = groupTitle + 2 * rowH + S(6) + groupPad;
  move(grpTemplates, m, y, inner, templatesHeight);
  const int nameWidth = std::max(TextWidth(lblFieldbookTemplate, WindowTextUtf8(lblFieldbookTemplate)),
                                 TextWidth(lblPointsTemplate, WindowTextUtf8(lblPointsTemplate))) +
                        S(6);
  // The reset buttons are small; their hint names them.
  const int defaultWidth = S(24);
  const int browseWidth = S(30);
  const int editWidth = std::max(S(60), inner - 2 * groupPad - nameWidth - browseWidth - defaultWidth - 2 * S(4));
  const struct {
    HWND label, edit, browse, reset;
  } rows[] = {{lblFieldbookTemplate, edtFieldbookTemplate, btnFieldbookTemplateBrowse, btnFieldbookTemplateDefault},
              {lblPointsTemplate, edtPointsTemplate, btnPointsTemplateBrowse, btnPointsTemplateDefault}};
  int rowY = y + groupTitle;
  for (const auto& row : rows) {
    const int x = m + groupPad;
    move(row.label, x, rowY + (rowH - labelH) / 2, nameWidth, labelH);
    move(row.edit, x + nameWidth, rowY + (rowH - editH) / 2, editWidth, editH);
    move(row.browse, x + nameWidth + editWidth + S(4), rowY + (rowH - buttonH) / 2, browseWidth, buttonH);
    move(row.reset, x + nameWidth + editWidth + S(4) + browseWidth + S(4), rowY + (rowH - buttonH) / 2, defaultWidth,
         buttonH);
    rowY += rowH + S(6);
  }
  y += templatesHeight + gap;

  // DXF and GIS side by side where both fit, else one above the other.
  const int scaleLabelWidth = TextWidth(lblInsertScale, "Pont blokk beillesztés léptéke:") + S(6);
  const int dxfWidth = 2 * groupPad + scaleLabelWidth + S(90);
  const int gisWidth = 2 * groupPad + TextWidth(chkWriteEovProjection, WindowTextUtf8(chkWriteEovProjection)) + S(24);
  const int smallHeight = groupTitle + editH + groupPad;
  const bool sideBySide = dxfWidth + gap + gisWidth <= inner;
  const int dxfBoxWidth = sideBySide ? dxfWidth : inner;
  move(grpDxf, m, y, dxfBoxWidth, smallHeight);
  move(lblInsertScale, m + groupPad, y + groupTitle, scaleLabelWidth, editH);
  move(fseInsertScale, m + groupPad + scaleLabelWidth, y + groupTitle, S(90), editH);
  // The up-down sits beside its buddy; re-attaching places it again.
  if (place) SendMessageW(udInsertScale, UDM_SETBUDDY, reinterpret_cast<WPARAM>(fseInsertScale), 0);
  const int gisLeft = sideBySide ? m + dxfBoxWidth + gap : m;
  if (!sideBySide) y += smallHeight + gap;
  const int gisBoxWidth = m + inner - gisLeft;
  move(grpGis, gisLeft, y, gisBoxWidth, smallHeight);
  move(chkWriteEovProjection, gisLeft + groupPad, y + groupTitle, gisBoxWidth - 2 * groupPad, editH);
  y += smallHeight + gap;

  y += LayoutTolerancesGroup(m, inner, y, place) + gap;

  const int saveWidth = TextWidth(btnSaveSettings, "Beállítások mentése") + S(24);
  move(btnSaveSettings, m, y, saveWidth, buttonH);
  return y + buttonH + m;
}

void TfrmMain::ScrollSettingsPage(int request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!GetScrollInfo(tsSettings, SB_VERT, &info)) return;
  const int line = S(20), page = static_cast<int>(info.nPage);
  int position = settingsScroll_;
  switch (request) {
    case SB_LINEUP: position -= line; break;
    case SB_LINEDOWN: position += line; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
  }
  position = std::clamp(position, 0, std::max(0, info.nMax + 1 - page));
  if (position == settingsScroll_) return;
  settingsScroll_ = position;
  LayoutSettingsPage(settingsPage_);
  RedrawWindow(tsSettings, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Three limits a row where the page is wide enough, the check box in the
// last cell; else two a row with the check box on a row of its own. Each
// column's labels are as wide as its widest.
int TfrmMain::LayoutTolerancesGroup(int left, int width, int top, bool place) {
  const auto move = [place](HWND control, int x, int y, int w, int h) {
    if (place) MoveControl(control, x, y, w, h);
  };
  const int groupPad = S(10), groupTitle = S(18), rowGap = S(4), editH = S(kEditHeight);
  const int editWidth = S(60), columnGap = S(14), labelGap = S(6);
  const auto columnWidths = [&](size_t columns) {
    std::vector<int> labels(columns, 0);
    for (size_t i = 0; i < kLimitFieldCount; ++i)
      labels[i % columns] =
          std::max(labels[i % columns], TextWidth(lblTolerances[i], std::string(LimitFields()[i].Label)));
    return labels;
  };
  const auto totalWidth = [&](const std::vector<int>& labels) {
    int total = 2 * groupPad + static_cast<int>(labels.size() - 1) * columnGap;
    for (int label : labels) total += label + labelGap + editWidth;
    return total;
  };
  std::vector<int> labels = columnWidths(3);
  if (totalWidth(labels) > width) labels = columnWidths(2);
  const size_t columns = labels.size();
  const size_t cells = kLimitFieldCount + 1;  // the check box takes a cell of its own
  const int rows = static_cast<int>((cells + columns - 1) / columns);
  const int height = groupTitle + rows * (editH + rowGap) - rowGap + groupPad;
  move(grpTolerances, left, top, width, height);
  std::vector<int> columnX(columns, left + groupPad);
  for (size_t c = 1; c < columns; ++c) columnX[c] = columnX[c - 1] + labels[c - 1] + labelGap + editWidth + columnGap;
  for (size_t i = 0; i < kLimitFieldCount; ++i) {
    const size_t c = i % columns;
    const int y = top + groupTitle + static_cast<int>(i / columns) * (editH + rowGap);
    move(lblTolerances[i], columnX[c], y, labels[c] + S(4), editH);
    move(edtTolerances[i], columnX[c] + labels[c] + labelGap, y, editWidth, editH);
  }
  const size_t checkColumn = kLimitFieldCount % columns;
  const int checkX = columnX[checkColumn];
  move(chkFloatIsBreach, checkX, top + groupTitle + static_cast<int>(kLimitFieldCount / columns) * (editH + rowGap),
       left + width - groupPad - checkX, editH);
  return height;
}

void TfrmMain::LayoutBottomStrip(const RECT& strip) {
  const int h = strip.bottom - strip.top;
  const int buttonH = S(36);
  const int y = (h - buttonH) / 2;
  int x = S(8);
  for (HWND button : {btnGenerate, btnExport}) {
    const int w = TextWidth(button, WindowTextUtf8(button)) + S(40);
    MoveControl(button, x, y, w, buttonH);
    x += w + S(8);
  }
  x += S(12);
  // Three columns of check boxes in two rows, as wide as their texts.
  const HWND grid[3][2] = {{chkZipProject, chkSavePointsToDXF},
                           {chkExportImages, chkExportGisPolygons},
                           {chkExportGisPolygonPoints, chkExportKmz}};
  const int boxH = S(20), rowGap = S(4);
  const int firstRow = (h - 2 * boxH - rowGap) / 2;
  const int glyph = S(13) + S(8);  // the box and the gap before the text
  for (const auto& column : grid) {
    int columnWidth = 0;
    for (HWND box : column)
      if (box != nullptr) columnWidth = std::max(columnWidth, TextWidth(box, WindowTextUtf8(box)) + glyph);
    for (int row = 0; row < 2; ++row)
      if (column[row] != nullptr) MoveControl(column[row], x, firstRow + row * (boxH + rowGap), columnWidth, boxH);
    x += columnWidth + S(18);
  }
}

void TfrmMain::SetLeftColumnWidth(int pixelsAt96) {
  leftWidth96_ = std::max(kMinLeftWidth, pixelsAt96);
  Layout();
}

// --- start-up, activation, closing -----------------------------------------

void TfrmMain::SetCaptionWithVersion() {
  const std::string version = ProgramFileVersion();
  if (!version.empty()) SetWindowTextUtf8(hwnd_, "Velmaro Survey Report - v" + version);
}

void TfrmMain::FormCreate() {
  SetCaptionWithVersion();
  logic_->FormCreate();
  if (!RestoreWindowPlacement()) CentreOnWorkArea();
  Guard([&] { logic_->LoadLastFolder(); });
  UpdateSortIndicator();
  const TReportConfig& c = logic_->Config;
  SetPreviewPage(0);
  SetChecked(chkZipProject, c.ZipProject);
  SetChecked(chkSavePointsToDXF, c.SavePointsToDXF);
  SetChecked(chkExportImages, c.ExportImages);
  SetChecked(chkExportGisPolygons, c.ExportGisPolygons);
  SetChecked(chkExportGisPolygonPoints, c.ExportGisPolygonPoints);
  SetChecked(chkExportKmz, c.ExportKmz);
  SetInsertScaleValue(c.InsertScale);
  SetWindowTextUtf8(edtWifiOctet, c.LastOctet);
  // The page is switched before its change handler is attached, so start-up never connects.
  SetConnectionPage(c.LastModeWifi);
  connectionHandlerAttached_ = true;
}

bool TfrmMain::RestoreWindowPlacement() {
  const TScreenRect virtualScreen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                  GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  const std::optional<TWindowPlacement> stored = logic_->RestoreWindowPlacement(virtualScreen);
  if (!stored) return false;
  const UINT dpiBefore = WindowDpi(hwnd_);
  SetWindowPos(hwnd_, nullptr, stored->Bounds.Left, stored->Bounds.Top, stored->Bounds.Width, stored->Bounds.Height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Moving onto a monitor of another DPI rescales the window from its old
  // size; the stored size is in device pixels already and is set once more.
  if (WindowDpi(hwnd_) != dpiBefore)
    SetWindowPos(hwnd_, nullptr, stored->Bounds.Left, stored->Bounds.Top, stored->Bounds.Width, stored->Bounds.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  startMaximized_ = stored->Maximized;
  return true;
}

// Task bars are outside the work area; the monitor is the one the window is
// on (the primary one for a new window).
void TfrmMain::CentreOnWorkArea() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT work{};
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor))
    work = monitor.rcWork;
  else
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{};
  GetWindowRect(hwnd_, &frame);
  const TScreenPoint p = velmaro::CentredInWorkArea(frame.right - frame.left, frame.bottom - frame.top,
                                                    TScreenRect{work.left, work.top, work.right - work.left,
                                                                work.bottom - work.top});
  SetWindowPos(hwnd_, nullptr, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmMain::Show(int showCommand) {
  if (startMaximized_ && (showCommand == SW_SHOWNORMAL || showCommand == SW_SHOWDEFAULT || showCommand == SW_SHOW))
    showCommand = SW_SHOWMAXIMIZED;
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
}

void TfrmMain::FormActivate() {
  bool scan = false;
  Guard([&] { scan = logic_->FormActivate(wifiActive_, WindowTextUtf8(edtWifiOctet)); });
  if (scan) Guard([&] { deviceScan_->StartAutomaticScan(); });
}

namespace {

TScreenRect ScreenRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

void TfrmMain::FormClose() {
  if (closed_) return;
  closed_ = true;
  const TWindowShowState state = IsIconic(hwnd_)   ? TWindowShowState::Minimized
                                 : IsZoomed(hwnd_) ? TWindowShowState::Maximized
                                                   : TWindowShowState::Normal;
  // The stored bounds are the outer rectangle in screen coordinates, which is
  // what GetWindowRect gives and SetWindowPos takes.
  RECT normal{};
  TScreenRect bounds;
  if (state == TWindowShowState::Normal) {
    GetWindowRect(hwnd_, &normal);
    bounds = ScreenRect(normal);
  } else {
    // Only the placement knows the normal rectangle of a maximised window, and
    // it gives it in workspace coordinates.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(hwnd_, &placement);
    normal = placement.rcNormalPosition;
    bounds = ScreenRect(normal);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if ((GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0 &&
        GetMonitorInfoW(MonitorFromRect(&normal, MONITOR_DEFAULTTOPRIMARY), &monitor))
      bounds = ScreenFromWorkspace(bounds, ScreenRect(monitor.rcMonitor), ScreenRect(monitor.rcWork));
  }
  Guard([&] { logic_->FormClose(state, bounds, wifiActive_); });
}

void TfrmMain::UpdateSortIndicator() {
  HWND header = ListView_GetHeader(lvProjects);
  const int count = Header_GetItemCount(header);
  for (int i = 0; i < count; ++i) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (i == logic_->SortColumn) item.fmt |= logic_->SortDescending ? HDF_SORTDOWN : HDF_SORTUP;
    SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
}

// --- the connection and preview pages --------------------------------------

// The WiFi page has no tab: while it is the active page no tab is selected,
// and choosing the cable tab leaves it.
void TfrmMain::UpdateConnectionTabs() {
  if (SendMessageW(pgConnection, TCM_GETITEMCOUNT, 0, 0) == 0) {
    std::wstring text = WideFromUtf8("Kábel (USB/MTP)");
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(pgConnection, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  SendMessageW(pgConnection, TCM_SETCURSEL, wifiActive_ ? static_cast<WPARAM>(-1) : 0, 0);
  ShowWindow(tsCable, wifiActive_ ? SW_HIDE : SW_SHOW);
  ShowWindow(tsWifi, wifiActive_ ? SW_SHOW : SW_HIDE);
}

void TfrmMain::SetConnectionPage(bool wifi) {
  if (wifi == wifiActive_ && formCreated_) return;
  const bool changed = wifi != wifiActive_;
  wifiActive_ = wifi;
  UpdateConnectionTabs();
  if (changed && connectionHandlerAttached_) pgConnectionChange();
}

int TfrmMain::PreviewPage() const { return static_cast<int>(SendMessageW(pgPreview, TCM_GETCURSEL, 0, 0)); }

void TfrmMain::SetPreviewPage(int page) {
  SendMessageW(pgPreview, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
  ShowPreviewPageOnly(page);
}

void TfrmMain::ShowPreviewPageOnly(int page) {
  const HWND pages[] = {tsFieldbook, tsPoints, tsSettings};
  for (int i = 0; i < 3; ++i) ShowWindow(pages[i], i == page ? SW_SHOW : SW_HIDE);
}

void TfrmMain::SetInsertScaleValue(double value) {
  insertScale_ = ClampScale(value);
  ShowInsertScale();
}

void TfrmMain::ShowInsertScale() { SetWindowTextUtf8(fseInsertScale, ScaleText(insertScale_)); }

void TfrmMain::ReadInsertScale() {
  if (std::optional<double> typed = ParseScale(WindowTextUtf8(fseInsertScale))) insertScale_ = ClampScale(*typed);
}

// --- messages --------------------------------------------------------------

LRESULT CALLBACK TfrmMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TfrmMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

// The pages and strips pass what their controls report on to the window.
LRESULT CALLBACK TfrmMain::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CONTEXTMENU:
      return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    case WM_VSCROLL:
      // A panel's own scroll bar (the settings page's): the window scrolls it.
      if (lParam == 0)
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, reinterpret_cast<LPARAM>(window));
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_MOUSEWHEEL:
      // A wheel turned over the page or a control that does not scroll itself.
      if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL) != 0) {
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        for (int i = 0; i < std::abs(notches) * 3; ++i)
          SendMessageW(GetAncestor(window, GA_ROOT), WM_VSCROLL, notches > 0 ? SB_LINEUP : SB_LINEDOWN,
                       reinterpret_cast<LPARAM>(window));
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, PanelBrush(window));
      return 1;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The WiFi address box connects with its own Enter.
LRESULT CALLBACK TfrmMain::OctetEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR data) {
  auto* self = reinterpret_cast<TfrmMain*>(data);
  switch (message) {
    case WM_GETDLGCODE:
      if (lParam != 0 && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
          reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN)
        return DLGC_WANTALLKEYS | DefSubclassProc(window, message, wParam, lParam);
      break;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        // A held key repeats: one connection per press.
        if ((lParam & (LPARAM{1} << 30)) == 0) self->btnConnectNetworkClick();
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == L'\r') return 0;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, &TfrmMain::OctetEditProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// The insert scale box shows the value it took when the user leaves it.
LRESULT CALLBACK TfrmMain::ScaleEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR data) {
  auto* self = reinterpret_cast<TfrmMain*>(data);
  switch (message) {
    case WM_KILLFOCUS:
      self->ReadInsertScale();
      self->ShowInsertScale();
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, &TfrmMain::ScaleEditProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT TfrmMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) Layout();
      return 0;
    case WM_VSCROLL:
      if (reinterpret_cast<HWND>(lParam) != tsSettings) break;
      ScrollSettingsPage(LOWORD(wParam));
      return 0;
    case WM_GETMINMAXINFO: {
      RECT frame{0, 0, S(kMinClientWidth), S(kMinClientHeight)};
      AdjustFrame(frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                  static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize.x = frame.right - frame.left;
      info->ptMinTrackSize.y = frame.bottom - frame.top;
      return 0;
    }
    case WM_DPICHANGED: {
      const UINT old = dpi_;
      dpi_ = HIWORD(wParam);
      if (dpi_ == 0) dpi_ = 96;
      for (int i = 0; i < 2; ++i)
        ListView_SetColumnWidth(lvProjects, i, MulDiv(ListView_GetColumnWidth(lvProjects, i), static_cast<int>(dpi_),
                                                      static_cast<int>(old)));
      ApplyFonts();
      sgVitel.SetDpi(dpi_);
      CreateProjectImages();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        // The control with the focus gets it back when the user returns, as
        // in a dialog.
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
        return 0;
      }
      if (HIWORD(wParam) == 0) {  // not minimised
        HWND focus = lastFocus_ != nullptr && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_) &&
                             IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_)
                         ? lastFocus_
                         : lvProjects;
        SetFocus(focus);
      }
      // Activation is handled once the window is active (a message box
      // shown from the handler then has an active owner).
      if (formCreated_) PostMessageW(hwnd_, WM_APP, 0, 0);
      return 0;
    case WM_APP:
      if (GetActiveWindow() == hwnd_ || GetForegroundWindow() == hwnd_) FormActivate();
      return 0;
    case WM_CLOSE:
      // The job's steps still use the window: it closes when the job is over.
      if (logic_->JobRunning()) {
        closeAfterJob_ = true;
        return 0;
      }
      FormClose();
      DestroyWindow(hwnd_);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The session ends (logoff, shutdown) without a close: save as closing does.
      if (wParam != FALSE) FormClose();
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd_, kScanTimerId);
      if (QuitOnDestroy) PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      if (wParam == kScanTimerId) {
        Guard([&] { deviceScan_->tmrDeviceScanTimer(); });
        return 0;
      }
      break;
    case WM_COMMAND:
      if (HandleCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) return 0;
      break;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (HandleNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) return result;
      break;
    }
    case WM_CONTEXTMENU:
      if (sgVitel.HandleContextMenu(reinterpret_cast<HWND>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
        return 0;
      break;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      HWND control = reinterpret_cast<HWND>(lParam);
      if (control == memoFieldbook || control == memoPoints || control == edtSource) {
        // Read-only boxes keep the look of a text page.
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(windowBrush_);
      }
      // Labels, group boxes and check boxes take the background of their panel.
      HWND panel = GetParent(control);
      if (control == lblSource || control == lblOperator || control == lblVitel)
        SetTextColor(dc, RGB(128, 128, 128));
      else
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, PanelColour(panel));
      return reinterpret_cast<LRESULT>(PanelBrush(panel));
    }
    case WM_CTLCOLORBTN: {
      HWND panel = GetParent(reinterpret_cast<HWND>(lParam));
      SetBkColor(reinterpret_cast<HDC>(wParam), PanelColour(panel));
      return reinterpret_cast<LRESULT>(PanelBrush(panel));
    }
    case WM_SETCURSOR:
      if (busyDepth_ > 0) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      if (reinterpret_cast<HWND>(wParam) == hwnd_ && LOWORD(lParam) == HTCLIENT) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(hwnd_, &p);
        const int left = S(leftWidth96_);
        if (p.x >= left - S(1) && p.x < left + S(kSplitterWidth) + S(1)) {
          SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
          return TRUE;
        }
      }
      break;
    case WM_LBUTTONDOWN: {
      const int x = GET_X_LPARAM(lParam);
      const int left = S(leftWidth96_);
      if (x >= left - S(1) && x < left + S(kSplitterWidth) + S(1)) {
        splitterDragging_ = true;
        splitterGrab_ = x - left;
        SetCapture(hwnd_);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (splitterDragging_) {
        const int client = ClientSize().right;
        int left = GET_X_LPARAM(lParam) - splitterGrab_;
        left = std::clamp(left, S(kMinLeftWidth), std::max(S(kMinLeftWidth), client - S(kMinRightWidth)));
        leftWidth96_ = MulDiv(left, 96, static_cast<int>(dpi_));
        Layout();
      }
      return 0;
    case WM_LBUTTONUP:
      if (splitterDragging_) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      splitterDragging_ = false;
      return 0;
    case DM_GETDEFID:
      return MAKELRESULT(kIdGenerate, DC_HASDEFID);
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

bool TfrmMain::PreTranslateMessage(MSG& message) {
  if (hwnd_ == nullptr) return false;
  if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
  // Enter behaves as in a dialog, with the exceptions of the controls that use
  // it themselves: a focused push button presses itself, anywhere else
  // "Jegyzőkönyv generálása" is pressed.
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && GetKeyState(VK_CONTROL) >= 0 &&
      GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_SHIFT) >= 0) {
    HWND focus = GetFocus();
    const bool ownEnter = focus == edtWifiOctet || focus == memoFieldbook || focus == memoPoints ||
                          (sgVitel.Editor() != nullptr && focus == sgVitel.Editor()) ||
                          (focus == cmbDevices && SendMessageW(cmbDevices, CB_GETDROPPEDSTATE, 0, 0) != 0);
    if (!ownEnter) {
      const LRESULT code = focus != nullptr ? SendMessageW(focus, WM_GETDLGCODE, 0, 0) : 0;
      if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
        if (IsWindowEnabled(focus)) SendMessageW(focus, BM_CLICK, 0, 0);
      } else if (IsWindowEnabled(btnGenerate) && IsWindowVisible(btnGenerate)) {
        btnGenerateClick();
      }
      return true;
    }
    return false;
  }
  // Ctrl+Tab and Ctrl+Shift+Tab turn the preview pages, as in a dialog's tabs.
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 &&
      GetKeyState(VK_MENU) >= 0) {
    const int count = static_cast<int>(SendMessageW(pgPreview, TCM_GETITEMCOUNT, 0, 0));
    if (count > 0) SetPreviewPage((PreviewPage() + (GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1)) % count);
    if (GetFocus() != nullptr && !IsWindowVisible(GetFocus())) SetFocus(pgPreview);
    return true;
  }
  return IsDialogMessageW(hwnd_, &message) != FALSE;
}

bool TfrmMain::HandleCommand(int id, int code, HWND control) {
  (void)control;
  switch (id) {
    case kIdBrowse:
      if (code == BN_CLICKED) btnBrowseClick();
      return true;
    case kIdScanDevices:
      if (code == BN_CLICKED) Guard([&] { deviceScan_->btnScanDevicesClick(); });
      return true;
    case kIdDevices:
      if (code == CBN_SELCHANGE) {
        const int index = static_cast<int>(SendMessageW(cmbDevices, CB_GETCURSEL, 0, 0));
        Guard([&] { deviceScan_->cmbDevicesChange(index); });
      }
      return true;
    case kIdConnectNetwork:
      if (code == BN_CLICKED) btnConnectNetworkClick();
      return true;
    case kIdGenerate:
      if (code == BN_CLICKED && IsWindowEnabled(btnGenerate)) btnGenerateClick();
      return true;
    case kIdExport:
      if (code == BN_CLICKED) btnExportClick();
      return true;
    case kIdSaveSettings:
      if (code == BN_CLICKED) btnSaveSettingsClick();
      return true;
    case kIdFieldbookTemplateDefault:
      if (code == BN_CLICKED) SetWindowTextW(edtFieldbookTemplate, L"");
      return true;
    case kIdPointsTemplateDefault:
      if (code == BN_CLICKED) SetWindowTextW(edtPointsTemplate, L"");
      return true;
    case kIdFieldbookTemplateBrowse:
      if (code == BN_CLICKED) BrowseTemplate(edtFieldbookTemplate, "Jegyzőkönyv sablon kiválasztása", true);
      return true;
    case kIdPointsTemplateBrowse:
      if (code == BN_CLICKED) BrowseTemplate(edtPointsTemplate, "Koordináta jegyzék sablon kiválasztása", false);
      return true;
    default:
      return false;
  }
}

bool TfrmMain::HandleNotify(const NMHDR& header, LRESULT& result) {
  if (sgVitel.HandleNotify(header, result)) return true;
  if (header.hwndFrom == lvProjects) {
    switch (header.code) {
      case LVN_COLUMNCLICK:
        lvProjectsColumnClick(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        return true;
      case LVN_ITEMCHANGED:
        lvProjectsSelectItem(reinterpret_cast<const NMLISTVIEW&>(header));
        return true;
      case NM_DBLCLK:
        if (reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0) btnGenerateClick();
        return true;
      default:
        return false;
    }
  }
  if (header.hwndFrom == ListView_GetHeader(lvProjects)) {
    // The hidden "Adat" column stays hidden: its divider cannot be dragged open.
    switch (header.code) {
      case HDN_BEGINTRACKW:
      case HDN_BEGINTRACKA:
      case HDN_DIVIDERDBLCLICKW:
      case HDN_DIVIDERDBLCLICKA:
        result = reinterpret_cast<const NMHEADERW&>(header).iItem == 2 ? TRUE : FALSE;
        return true;
      default:
        return false;
    }
  }
  if (header.hwndFrom == pgConnection && header.code == TCN_SELCHANGE) {
    // The only tab is the cable page's.
    SetConnectionPage(false);
    return true;
  }
  if (header.hwndFrom == pgPreview && header.code == TCN_SELCHANGE) {
    ShowPreviewPageOnly(PreviewPage());
    return true;
  }
  if (header.hwndFrom == udInsertScale && header.code == UDN_DELTAPOS) {
    const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
    ReadInsertScale();
    SetInsertScaleValue(insertScale_ + change.iDelta * kInsertScaleStep);
    result = TRUE;  // the arrows' own position stays where it is
    return true;
  }
  return false;
}

template <typename Fn>
void TfrmMain::Guard(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    while (busyDepth_ > 0) SetBusy(false);
    ShowMessage(e.what());
  } catch (...) {
    while (busyDepth_ > 0) SetBusy(false);
    ShowMessage("Váratlan hiba történt.");
  }
}

// --- handlers --------------------------------------------------------------

void TfrmMain::OpenFolder(const std::string& path) {
  Guard([&] { logic_->BrowseChosenPath(path); });
}

void TfrmMain::lvProjectsColumnClick(int column) {
  Guard([&] { logic_->lvProjectsColumnClick(column); });
  UpdateSortIndicator();
}

void TfrmMain::lvProjectsSelectItem(const NMLISTVIEW& change) {
  if (fillingProjects_ || change.iItem < 0 || (change.uChanged & LVIF_STATE) == 0) return;
  if ((change.uNewState & LVIS_SELECTED) == 0 || (change.uOldState & LVIS_SELECTED) != 0) return;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = change.iItem;
  if (!SendMessageW(lvProjects, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return;
  Guard([&] { logic_->lvProjectsSelectItem(static_cast<int32_t>(item.lParam), true); });
}

void TfrmMain::btnBrowseClick() {
  Guard([&] {
    const std::optional<TChosenFolder> chosen = ChooseFolder(hwnd_, TMainForm::BrowseTitle());
    if (!chosen) return;
    if (!chosen->Path.empty())
      logic_->BrowseChosenPath(chosen->Path);
    else if (chosen->Item)
      logic_->BrowseChosenItem(chosen->Item);
    else
      ShowMessage(UnsupportedFolderMessage());
  });
}

void TfrmMain::btnGenerateClick() {
  Guard([&] { logic_->btnGenerateClick(); });
  AfterJob();
}

void TfrmMain::btnExportClick() {
  Guard([&] { logic_->btnExportClick(); });
  AfterJob();
}

void TfrmMain::AfterJob() {
  if (closeAfterJob_ && !logic_->JobRunning() && hwnd_ != nullptr) {
    closeAfterJob_ = false;
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  }
}

void TfrmMain::btnSaveSettingsClick() {
  Guard([&] { logic_->btnSaveSettingsClick(); });
  ShowInsertScale();
}

void TfrmMain::btnConnectNetworkClick() {
  if (connecting_) return;
  connecting_ = true;
  Guard([&] { logic_->ConnectNetwork(WindowTextUtf8(edtWifiOctet), true); });
  // Enter pressed again while the connection blocked the window would start
  // one more: what the box has queued meanwhile is dropped.
  MSG queued;
  while (PeekMessageW(&queued, edtWifiOctet, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && queued.wParam == VK_RETURN)
    PeekMessageW(&queued, edtWifiOctet, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
  while (PeekMessageW(&queued, edtWifiOctet, WM_CHAR, WM_CHAR, PM_NOREMOVE) && queued.wParam == L'\r')
    PeekMessageW(&queued, edtWifiOctet, WM_CHAR, WM_CHAR, PM_REMOVE);
  connecting_ = false;
}

void TfrmMain::pgConnectionChange() {
  Guard([&] { logic_->pgConnectionChange(wifiActive_, WindowTextUtf8(edtWifiOctet)); });
}

void TfrmMain::BrowseTemplate(HWND edit, const std::string& title, bool withFilter) {
  Guard([&] {
    std::vector<std::pair<std::string, std::string>> filter;
    if (withFilter) filter.emplace_back("Sablon fájlok (*.tpl)", "*.tpl");
    const std::optional<std::string> file = ChooseOpenFile(hwnd_, title, filter, "tpl", WindowTextUtf8(edit));
    if (file) SetWindowTextUtf8(edit, *file);
  });
}

// --- view operations -------------------------------------------------------

void TfrmMain::ShowStatus(const std::string& text) {
  const std::wstring wide = WideFromUtf8(text);
  SendMessageW(sbMain, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  // During a long step the message loop does not run: paint the text now so
  // the user sees what the window is waiting for.
  if (busyDepth_ > 0) UpdateWindow(sbMain);
}

std::string TfrmMain::StatusText() const {
  const LRESULT length = SendMessageW(sbMain, SB_GETTEXTLENGTHW, 0, 0);
  std::wstring text(static_cast<size_t>(LOWORD(length)) + 1, L'\0');
  SendMessageW(sbMain, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return Utf8FromWide(text);
}

void TfrmMain::ShowMessage(const std::string& text) {
  if (MessageHook) {
    MessageHook(text);
    return;
  }
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // The program's title, the text and one OK button; modal to the window.
  MessageBoxW(hwnd_, WideFromUtf8(text).c_str(), kCaption, MB_OK | (hwnd_ == nullptr ? MB_TASKMODAL : MB_APPLMODAL));
  if (busyDepth_ > 0) SetCursor(previous);
}

void TfrmMain::SetBusy(bool busy) {
  if (busy) {
    ++busyDepth_;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  } else if (busyDepth_ > 0) {
    --busyDepth_;
    if (busyDepth_ == 0) {
      // The control under the mouse chooses its cursor again.
      POINT p{};
      GetCursorPos(&p);
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      SetCursorPos(p.x, p.y);
    }
  }
}

// Lets the window paint and run its timers; keyboard and mouse input waits
// until the step is over, so that a click cannot start a second action inside
// the running one.
void TfrmMain::ProcessPendingEvents() {
  if (hwnd_ != nullptr) RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  MSG message;
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0,
                                           PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE);
       ++i) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

TInstrumentAnswer TfrmMain::PromptInstrument(const std::string& guessedSerial) {
  if (InstrumentPrompter) return InstrumentPrompter(guessedSerial);
  // The prompt needs the normal cursor while it waits for the user.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  const int busy = busyDepth_;
  busyDepth_ = 0;
  TInstrumentAnswer answer = win32::PromptInstrument(hwnd_, guessedSerial);
  busyDepth_ = busy;
  if (busyDepth_ > 0) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return answer;
}

std::optional<std::string> TfrmMain::ChooseExportFolder() {
  if (ExportFolderChooser) return ExportFolderChooser();
  const int busy = busyDepth_;
  busyDepth_ = 0;
  std::optional<std::string> folder = win32::ChooseExportFolder(hwnd_, "Célmappa kiválasztása az exportáláshoz");
  busyDepth_ = busy;
  return folder;
}

void TfrmMain::SetSourceText(const std::string& text) { SetWindowTextUtf8(edtSource, text); }

void TfrmMain::SetProjectRows(const std::vector<TProjectRow>& rows) {
  fillingProjects_ = true;
  SendMessageW(lvProjects, WM_SETREDRAW, FALSE, 0);
  SendMessageW(lvProjects, LVM_DELETEALLITEMS, 0, 0);
  SendMessageW(lvProjects, LVM_SETITEMCOUNT, rows.size(), 0);
  int index = 0;
  for (const TProjectRow& row : rows) {
    std::wstring name = WideFromUtf8(row.DisplayName);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = name.data();
    item.iImage = 0;
    item.lParam = row.ItemData;
    const int at = static_cast<int>(SendMessageW(lvProjects, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) continue;
    std::wstring modified = WideFromUtf8(RegionalDateTimeText(row.Modified));
    std::wstring data = WideFromUtf8(row.HasRawFile ? "van" : "nincs");
    for (auto& [column, text] : {std::pair<int, std::wstring*>{1, &modified}, {2, &data}}) {
      LVITEMW sub{};
      sub.iSubItem = column;
      sub.pszText = text->data();
      SendMessageW(lvProjects, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
    ++index;
  }
  SendMessageW(lvProjects, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(lvProjects, nullptr, TRUE);
  fillingProjects_ = false;
}

void TfrmMain::SetGenerateEnabled(bool enabled) { EnableWindow(btnGenerate, enabled); }
void TfrmMain::SetExportEnabled(bool enabled) { EnableWindow(btnExport, enabled); }

void TfrmMain::SetPreviews(const std::string& fieldbook, const std::string& pointsList) {
  SetWindowTextW(memoFieldbook, EditText(PreviewText(fieldbook)).c_str());
  SetWindowTextW(memoPoints, EditText(PreviewText(pointsList)).c_str());
}

void TfrmMain::ShowFieldbookPage() { SetPreviewPage(0); }

void TfrmMain::FillSettings(const TReportConfig& config) {
  SetWindowTextUtf8(edtOperator, config.Operator);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& entry : config.VitelBySerial.Entries()) rows.emplace_back(entry.first, entry.second);
  sgVitel.SetRows(rows);
  SetWindowTextUtf8(edtFieldbookTemplate, config.FieldbookTemplate);
  SetWindowTextUtf8(edtPointsTemplate, config.PointsListTemplate);
  const TToleranceTexts tolerances = ToleranceTexts(config.Tolerances);
  for (size_t i = 0; i < kLimitFieldCount; ++i) SetWindowTextUtf8(edtTolerances[i], tolerances.Limits[i]);
  SetChecked(chkFloatIsBreach, tolerances.FloatIsBreach);
  SetChecked(chkWriteEovProjection, config.WriteEovProjection);
}

TSettingsValues TfrmMain::SettingsValues() {
  ReadInsertScale();
  TSettingsValues v;
  v.Operator = WindowTextUtf8(edtOperator);
  v.FieldbookTemplate = WindowTextUtf8(edtFieldbookTemplate);
  v.PointsTemplate = WindowTextUtf8(edtPointsTemplate);
  v.InsertScale = insertScale_;
  v.WriteEovProjection = Checked(chkWriteEovProjection);
  v.VitelRows = sgVitel.Rows();
  for (size_t i = 0; i < kLimitFieldCount; ++i) v.Tolerances.Limits[i] = WindowTextUtf8(edtTolerances[i]);
  v.Tolerances.FloatIsBreach = Checked(chkFloatIsBreach);
  return v;
}

std::string TfrmMain::FieldbookTemplateText() { return WindowTextUtf8(edtFieldbookTemplate); }
std::string TfrmMain::PointsTemplateText() { return WindowTextUtf8(edtPointsTemplate); }

TExportChoices TfrmMain::ExportChoices() {
  TExportChoices c;
  c.ZipProject = Checked(chkZipProject);
  c.SavePointsToDXF = Checked(chkSavePointsToDXF);
  c.ExportImages = Checked(chkExportImages);
  c.ExportGisPolygons = Checked(chkExportGisPolygons);
  c.ExportGisPolygonPoints = Checked(chkExportGisPolygonPoints);
  c.ExportKmz = Checked(chkExportKmz);
  return c;
}

void TfrmMain::SetDeviceItems(const std::vector<std::string>& items) {
  SendMessageW(cmbDevices, WM_SETREDRAW, FALSE, 0);
  SendMessageW(cmbDevices, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) {
    const std::wstring text = WideFromUtf8(item);
    SendMessageW(cmbDevices, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageW(cmbDevices, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(cmbDevices, nullptr, TRUE);
}

void TfrmMain::SetDeviceItemIndex(int index) { SendMessageW(cmbDevices, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
void TfrmMain::SetDeviceListEnabled(bool enabled) { EnableWindow(cmbDevices, enabled); }
void TfrmMain::SetScanButtonEnabled(bool enabled) { EnableWindow(btnScanDevices, enabled); }
void TfrmMain::StartScanTimer(int intervalMs) { SetTimer(hwnd_, kScanTimerId, static_cast<UINT>(intervalMs), nullptr); }
void TfrmMain::StopScanTimer() { KillTimer(hwnd_, kScanTimerId); }

}  // namespace velmaro::win32
