/*
 * Builds the program's main window in code and connects it to the form logic. The layout is a top
 * strip for choosing a folder by hand, which is hidden as delivered. Below it, a left column holds
 * the cable/WiFi tab over the project list, and a right tab holds the two preview memos and the
 * settings page. At the bottom are the action buttons, the export check boxes and a status bar.
 * User actions go to `logic_` (TMainForm), wrapped in `Guard`, and the logic calls back the view
 * operations at the end (status, project rows, previews, prompts). All sizes are designed at 96
 * DPI, scaled by `S()`, and laid out again by `Layout` on resize and on a DPI change. The
 * constructor fixes the order: logic and device scan, window, controls, fonts, size, `FormCreate`,
 * then `formCreated_` and the first layout.
 */
#include "ui/win32/main_window.hpp"

#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "common/text.hpp"
#include "sources/software_detection.hpp"
#include "ui/preview_text.hpp"
#include "ui/win32/controls.hpp"
#include "ui/win32/file_dialogs.hpp"
#include "ui/win32/instrument_prompt_dialog.hpp"
#include "ui/win32/panel.hpp"
#include "ui/win32/regional_format.hpp"
#include "ui/win32/ui_metrics.hpp"
#include "ui/window_placement.hpp"

namespace velmaro::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"VelmaroSurveyReportMain";
constexpr wchar_t kCaption[] = L"Velmaro Survey Report";
// Used both when the WiFi address box is subclassed and when the subclass is removed in
// WM_NCDESTROY; the two calls must pass the same id.
constexpr UINT_PTR kSubclassId = 1;

// Sizes at 96 DPI.
constexpr int kClientWidth = 1086, kClientHeight = 650;
// The smallest client area the user can drag the window to; `LimitTrackSize` turns it into an
// outer frame size for the current DPI.
constexpr int kMinClientWidth = 900, kMinClientHeight = 560;
// The bottom strip sits directly above the status bar. The top strip takes room only while it is
// visible; otherwise the middle area starts at the client top.
constexpr int kTopStripHeight = 32, kBottomStripHeight = 67;
// Height of the connection tab control; the project list starts 6 pixels (at 96 DPI) below it and
// fills the rest of the column.
constexpr int kConnectionHeight = 110;
constexpr int kEditHeight = 23, kButtonHeight = 25, kLabelHeight = 17;

// The window class and icon resource 1 are taken from the executable's module.
HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterWindowClass(WNDPROC windowProc) {
  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.style = CS_HREDRAW | CS_VREDRAW;
  main.lpfnWndProc = windowProc;
  main.hInstance = Instance();
  main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  main.lpszClassName = kWindowClass;
  // Resource 1 of the executable, else the stock application icon when the resource is not there.
  main.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
  if (main.hIcon == nullptr) main.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  RegisterClassExW(&main);  // a second window of the process finds it registered
}

// The system's AdjustWindowRectExForDpi where it exists (Windows 10 1607 and
// later), else the classic call, whose metrics are the primary screen's.
void AdjustFrame(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  using TAdjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  // Looked up once per process. The pointer is null on systems whose user32 does not export the
  // function, and then the classic call is used.
  static const auto adjust = reinterpret_cast<TAdjust>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjust != nullptr)
    adjust(&rect, style, FALSE, exStyle, dpi);
  else
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

// An edit control takes CR LF as its line break.
std::wstring EditText(const std::string& utf8) {
  // The extra sixteenth of room leaves space for bare breaks that grow by one character each.
  std::string text;
  text.reserve(utf8.size() + utf8.size() / 16);
  // A lone CR, a lone LF and a CR LF pair each become one CR LF. For example "a\nb\r\nc\rd"
  // becomes "a\r\nb\r\nc\r\nd", so a pair is never doubled.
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

// The module's four-part file version ("1.0.0.0"), or "" without a version resource.
std::string ProgramFileVersion() {
  // The path buffer starts at MAX_PATH. A result that fills the whole buffer may be cut short, so
  // the buffer doubles and the call repeats. A result of 0 is a failure and gives "".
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
  // The root block "\\" holds the fixed file info; a block shorter than that structure is treated
  // as no version.
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO))
    return {};
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace

// --- creation --------------------------------------------------------------

TfrmMain::TfrmMain(const std::string& programDir, TDeviceScan::TScanFunction scan)
    : TfrmMain(programDir, programDir, std::move(scan)) {}

// `logic_` is made first because the scan's project callback and its hold predicate both call it.
// `this` goes to CreateWindowExW as the creation parameter. `dpi_` is read from the new window
// before any control is built, since `S()` depends on it. `formCreated_` is set only after
// `FormCreate`, so that `SetConnectionPage` always settles the tabs during start-up and `Activate`
// posts no activation message until then.
TfrmMain::TfrmMain(const std::string& programDir, const std::string& settingsDir, TDeviceScan::TScanFunction scan) {
  logic_ = std::make_unique<TMainForm>(*this, programDir, settingsDir);
  deviceScan_ = std::make_unique<TDeviceScan>(
      *this, [this](const TFileSource& source) { logic_->LoadProjects(source); }, std::move(scan));
  // Scan results are held back while the logic reports a running job, so a job's project list is
  // not replaced under it.
  deviceScan_->HoldResultsWhile([this] { return logic_->JobRunning(); });
  windowBrush_ = GetSysColorBrush(COLOR_WINDOW);
  RegisterWindowClass(&TfrmMain::WindowProc);
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, kCaption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                          kClientWidth, kClientHeight, nullptr, nullptr, Instance(), this);
  // The exception leaves the constructor, so no half-built window is used; the program's entry
  // point catches it and shows its text.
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
    // The scan timer stops before the window goes, so no tick arrives for a window that is being
    // destroyed.
    KillTimer(hwnd_, kScanTimerId);
    closed_ = true;  // destroying is not closing: nothing is saved
    DestroyWindow(hwnd_);
  }
  // The list view was made with LVS_SHAREIMAGELISTS and so never frees the list itself; the window
  // frees it here.
  if (projectImages_ != nullptr) ImageList_Destroy(projectImages_);
}

// Every designed pixel size in this file passes through here, so a change of `dpi_` rescales the
// whole layout on the next `Layout`.
int TfrmMain::S(int pixelsAt96) const { return ScaleForDpi(pixelsAt96, dpi_); }

void TfrmMain::BuildControls() {
  // Top strip: manual folder choice; hidden as delivered, complete when shown.
  pnlTop = MakePanel(hwnd_, kIdTopStrip, false);
  lblSource = MakeControl(pnlTop, WC_STATICW, "Forrás mappa (kézi tallózással, ha nem eszközről dolgozol):",
                          SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, kIdSourceLabel);
  edtSource = MakeControl(pnlTop, WC_EDITW, "", ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, kIdSource, WS_EX_CLIENTEDGE);
  btnBrowse = MakeControl(pnlTop, WC_BUTTONW, "Tallózás...", BS_PUSHBUTTON | WS_TABSTOP, kIdBrowse);

  // Left column: the connection pages above the project list. The tab
  // control draws the tabs and the frame; the pages are panels laid over it.
  pgConnection = MakeControl(hwnd_, WC_TABCONTROLW, "", WS_CLIPSIBLINGS | WS_TABSTOP, kIdConnection);
  // The cable page starts visible and the WiFi page hidden; `UpdateConnectionTabs` at the end of
  // construction sets the real visibility from `wifiActive_`.
  tsCable = MakePanel(hwnd_, kIdCablePage, true);
  cmbDevices = MakeControl(tsCable, WC_COMBOBOXW, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kIdDevices);
  btnScanDevices = MakeControl(tsCable, WC_BUTTONW, "Keresés", BS_PUSHBUTTON | BS_FLAT | WS_TABSTOP, kIdScanDevices);
  tsWifi = MakePanel(hwnd_, kIdWifiPage, false);
  lblWifiOctet = MakeControl(tsWifi, WC_STATICW, "Vezérlő IP-címének utolsó tagja (pl. 171):", SS_LEFT | SS_NOPREFIX,
                             kIdWifiOctetLabel);
  edtWifiOctet = MakeControl(tsWifi, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kIdWifiOctet, WS_EX_CLIENTEDGE);
  // At most 15 characters can be typed in the box.
  SendMessageW(edtWifiOctet, EM_SETLIMITTEXT, 15, 0);
  // The form pointer goes in as the subclass data, which is how the static `OctetEditProc` reaches
  // this window.
  SetWindowSubclass(edtWifiOctet, &TfrmMain::OctetEditProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  btnConnectNetwork = MakeControl(tsWifi, WC_BUTTONW, "Csatlakozás", BS_PUSHBUTTON | WS_TABSTOP, kIdConnectNetwork);

  // The window owns the image list (it is made again for a new DPI).
  lvProjects = MakeControl(
      hwnd_, WC_LISTVIEWW, "",
      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | WS_TABSTOP | WS_CLIPSIBLINGS, kIdProjects);
  ListView_SetExtendedListViewStyle(lvProjects,
                                    LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_INFOTIP);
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
    // The column widths are designed sizes scaled to the window's DPI when it is created.
    column.cx = S(columns[i].width);
    column.iSubItem = i;
    SendMessageW(lvProjects, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  // The folder image must exist before `SetProjectRows` gives every row image index 0.
  CreateProjectImages();

  // Right side: the previews and the settings.
  pgPreview = MakeControl(hwnd_, WC_TABCONTROLW, "", WS_CLIPSIBLINGS | WS_TABSTOP, kIdPreview);
  // The order fixes the page indexes 0, 1 and 2 that `SetPreviewPage`, `ShowPreviewPageOnly` and
  // the screenshot mode use.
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
  // Raises the edit's default text limit so that long previews are shown whole.
  for (HWND memo : {memoFieldbook, memoPoints}) SendMessageW(memo, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);

  // The settings page is a panel with its own vertical scroll bar, and its handlers run through
  // the same `Guard` as the window's.
  settings_.Create(hwnd_, MakePanel(hwnd_, kIdSettingsPage, false, WS_VSCROLL), dpi_,
                   [this](const std::function<void()>& handler) { Guard(handler); });

  // Bottom strip: the two actions and the export choices.
  pnlBottom = MakePanel(hwnd_, kIdBottomStrip, true);
  // The generate button is the default push button of the window.
  btnGenerate =
      MakeControl(pnlBottom, WC_BUTTONW, "Jegyzőkönyv generálása", BS_DEFPUSHBUTTON | WS_TABSTOP, kIdGenerate);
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
  // Each handle is written into its member through the stored pointer, so the six members are set
  // by this loop alone.
  for (const auto& check : checks)
    *check.box = MakeControl(pnlBottom, WC_BUTTONW, check.text, BS_AUTOCHECKBOX | WS_TABSTOP, check.id);

  // The status bar places itself at the bottom; `Layout` reads its height back.
  sbMain = MakeControl(hwnd_, STATUSCLASSNAMEW, "", SBARS_SIZEGRIP, kIdStatusBar);

  // The pages lie above the tab controls that frame them (a new child window
  // goes below its older siblings).
  const struct {
    HWND tab;
    std::vector<HWND> pages;
  } tabs[] = {{pgConnection, {tsCable, tsWifi}}, {pgPreview, {tsFieldbook, tsPoints, settings_.Handle()}}};
  // The window just before the tab in z-order is looked up again for each page. The page is
  // inserted behind that window, which places it directly above the tab. With no previous window
  // it goes to the top.
  for (const auto& tab : tabs)
    for (HWND page : tab.pages) {
      HWND above = GetWindow(tab.tab, GW_HWNDPREV);
      SetWindowPos(page, above != nullptr ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  // Adds the single cable tab and shows the page that matches `wifiActive_`.
  UpdateConnectionTabs();
}

// Makes a one-icon list: the shell's folder icon, read by attributes alone, so no real folder is
// opened. If the shell gives no icon the list stays empty and the rows show none.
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
  // The old list is freed only after the list view holds the new one, so the view never points at
  // a freed list.
  if (projectImages_ != nullptr) ImageList_Destroy(projectImages_);
  projectImages_ = images;
}

// `EnumChildWindows` visits every descendant, including the controls on the panels, and gives each
// the UI font for this DPI. The specific fonts come after it, so the blanket pass does not
// overwrite them. The DPI travels in the LPARAM because the lambda must capture nothing to convert
// to a callback pointer.
void TfrmMain::ApplyFonts() {
  EnumChildWindows(
      hwnd_,
      [](HWND child, LPARAM dpi) -> BOOL {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont(static_cast<UINT>(dpi))), FALSE);
        return TRUE;
      },
      static_cast<LPARAM>(dpi_));
  SendMessageW(lblSource, WM_SETFONT, reinterpret_cast<WPARAM>(UiBoldFont(dpi_)), FALSE);
  settings_.ApplyFonts();
  for (HWND memo : {memoFieldbook, memoPoints})
    SendMessageW(memo, WM_SETFONT, reinterpret_cast<WPARAM>(MonospaceFont(dpi_)), FALSE);
  // One full repaint after all fonts change, since each WM_SETFONT was sent without redrawing.
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

RECT TfrmMain::ClientSize() const {
  RECT r{};
  GetClientRect(hwnd_, &r);
  return r;
}

// Turns the designed client size, 1086 by 650 at 96 DPI, into the outer window size for the
// current style and DPI, keeping the position.
void TfrmMain::ResizeToDesignedSize() {
  RECT frame{0, 0, S(kClientWidth), S(kClientHeight)};
  AdjustFrame(frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
              static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- layout ----------------------------------------------------------------

void TfrmMain::Layout() {
  // `sbMain` is null until `BuildControls` has run, so a size message that arrives during window
  // creation does nothing. A minimised window has an empty client area and returns too.
  if (hwnd_ == nullptr || sbMain == nullptr) return;
  const RECT client = ClientSize();
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return;

  // The status bar positions itself on WM_SIZE; its height is read only after that.
  SendMessageW(sbMain, WM_SIZE, 0, 0);
  RECT status{};
  GetWindowRect(sbMain, &status);
  const int statusHeight = status.bottom - status.top;

  int top = 0;
  if (IsWindowVisible(pnlTop)) {
    MoveControl(pnlTop, 0, 0, width, S(kTopStripHeight));
    const int h = S(kTopStripHeight), m = S(6);
    // The edit fills the space between label and button with four gaps of `m`. With width 1086,
    // label 300, button 90 and m 6, the edit spans 312 to 984 and the button starts at 990.
    const int labelWidth = TextWidth(lblSource, WindowTextUtf8(lblSource)) + S(4);
    const int buttonWidth = TextWidth(btnBrowse, "Tallózás...") + S(24);
    MoveControl(lblSource, m, 0, labelWidth, h);
    MoveControl(btnBrowse, width - m - buttonWidth, (h - S(kButtonHeight)) / 2, buttonWidth, S(kButtonHeight));
    MoveControl(edtSource, m * 2 + labelWidth, (h - S(kEditHeight)) / 2, width - labelWidth - buttonWidth - m * 4,
                S(kEditHeight));
    top = h;
  }

  // The bottom strip ends where the status bar begins.
  const int bottomTop = height - statusHeight - S(kBottomStripHeight);
  RECT strip{0, bottomTop, width, bottomTop + S(kBottomStripHeight)};
  MoveControl(pnlBottom, strip.left, strip.top, width, S(kBottomStripHeight));
  // The strip's controls are its children, so their layout uses the strip's own coordinates
  // starting at 0,0.
  LayoutBottomStrip(RECT{0, 0, width, S(kBottomStripHeight)});

  // The splitter decides the left column's width for the current client width and DPI.
  const int left = splitter_.LeftWidth(width, dpi_);

  const int margin = S(4);
  const int middleTop = top + margin, middleBottom = bottomTop - margin;
  MoveControl(pgConnection, margin, middleTop, left - margin, S(kConnectionHeight));
  RECT connectionPage{margin, middleTop, left, middleTop + S(kConnectionHeight)};
  // TCM_ADJUSTRECT with FALSE shrinks the tab's window rectangle to its display area. The pages
  // are siblings laid over that area, not children of the tab.
  SendMessageW(pgConnection, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&connectionPage));
  for (HWND page : {tsCable, tsWifi})
    MoveControl(page, connectionPage.left, connectionPage.top, connectionPage.right - connectionPage.left,
                connectionPage.bottom - connectionPage.top);
  // The same page-sized rectangle, but at the origin, since the page controls are positioned
  // inside the page panels.
  const RECT pageArea{0, 0, connectionPage.right - connectionPage.left, connectionPage.bottom - connectionPage.top};
  LayoutCablePage(pageArea);
  LayoutWifiPage(pageArea);

  const int listTop = middleTop + S(kConnectionHeight) + S(6);
  MoveControl(lvProjects, margin, listTop, left - margin, middleBottom - listTop);

  // The right column starts after the splitter's width, which is also a 96-DPI size.
  const int rightLeft = left + S(TSplitter::kWidth);
  MoveControl(pgPreview, rightLeft, middleTop, width - rightLeft - margin, middleBottom - middleTop);
  RECT previewPage{rightLeft, middleTop, width - margin, middleBottom};
  SendMessageW(pgPreview, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&previewPage));
  const int pageWidth = previewPage.right - previewPage.left, pageHeight = previewPage.bottom - previewPage.top;
  for (HWND page : {tsFieldbook, tsPoints, settings_.Handle()})
    MoveControl(page, previewPage.left, previewPage.top, pageWidth, pageHeight);
  const int memoMargin = S(4);
  MoveControl(memoFieldbook, memoMargin, memoMargin, pageWidth - 2 * memoMargin, pageHeight - 2 * memoMargin);
  MoveControl(memoPoints, memoMargin, memoMargin, pageWidth - 2 * memoMargin, pageHeight - 2 * memoMargin);
  // The settings page lays out its own controls for the page size.
  settings_.Layout(RECT{0, 0, pageWidth, pageHeight});
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The combo's height given here is its drop-down height. The closed height is read back so the
// button can be centred on the visible box.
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
  // The button is 2 pixels taller than the edit (25 against 23 at 96 DPI), so starting it 1 pixel
  // higher centres the two.
  MoveControl(btnConnectNetwork, width - m - buttonWidth, y - 1, buttonWidth, S(kButtonHeight));
}

void TfrmMain::LayoutBottomStrip(const RECT& strip) {
  const int h = strip.bottom - strip.top;
  const int buttonH = S(36);
  // At 96 DPI the strip is 67 high and the buttons 36, so they start at y 15.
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
  // At 96 DPI two 20-pixel rows and a 4-pixel gap in a 67-pixel strip start at 11, giving rows at
  // 11 and 35.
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

// `GetDlgItem` looks one level deep, so ids on the strips and pages are looked up in each panel in
// turn. A control nested deeper inside the settings page is not found. An unknown id gives
// nullptr.
HWND TfrmMain::Control(int id) const {
  if (hwnd_ == nullptr) return nullptr;
  if (HWND control = GetDlgItem(hwnd_, id)) return control;
  for (HWND page : {pnlTop, tsCable, tsWifi, tsFieldbook, tsPoints, settings_.Handle(), pnlBottom})
    if (HWND control = page != nullptr ? GetDlgItem(page, id) : nullptr) return control;
  return nullptr;
}

void TfrmMain::SetLeftColumnWidth(int pixelsAt96) {
  splitter_.SetPositionAt96(pixelsAt96);
  // The splitter stores the width at 96 DPI; the new layout scales it.
  Layout();
}

void TfrmMain::LimitTrackSize(MINMAXINFO& info) const {
  RECT frame{0, 0, S(kMinClientWidth), S(kMinClientHeight)};
  AdjustFrame(frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
              static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_);
  info.ptMinTrackSize.x = frame.right - frame.left;
  info.ptMinTrackSize.y = frame.bottom - frame.top;
}

// The old DPI is kept to rescale the two visible column widths. For example, 205 at 96 becomes
// MulDiv(205, 120, 96) = 256 at 120. A DPI of 0 is taken as 96. Fonts, settings and images are
// rebuilt before the window moves to the suggested rectangle, and the layout follows last.
void TfrmMain::DpiChanged(UINT dpi, const RECT& suggested) {
  const UINT old = dpi_;
  dpi_ = dpi != 0 ? dpi : 96;
  for (int i = 0; i < 2; ++i)
    ListView_SetColumnWidth(
        lvProjects, i, MulDiv(ListView_GetColumnWidth(lvProjects, i), static_cast<int>(dpi_), static_cast<int>(old)));
  ApplyFonts();
  settings_.SetDpi(dpi_);
  CreateProjectImages();
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

// Gives a control's text colour, background colour and background brush. The preview memos and the
// source box get the window colours instead of the grey that read-only edits would show.
LRESULT TfrmMain::ControlColour(HDC dc, HWND control) const {
  if (control == memoFieldbook || control == memoPoints || control == edtSource) {
    // Read-only boxes keep the look of a text page.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(windowBrush_);
  }
  // Labels, group boxes and check boxes take the background of their panel.
  HWND panel = GetParent(control);
  // The source label and the settings captions are drawn in grey; every other control uses the
  // normal window text colour.
  if (control == lblSource || settings_.IsCaption(control))
    SetTextColor(dc, RGB(128, 128, 128));
  else
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, PanelColour(panel));
  return reinterpret_cast<LRESULT>(PanelBrush(panel));
}

// --- start-up, activation, closing -----------------------------------------

void TfrmMain::SetCaptionWithVersion() {
  // Without a version resource the caption stays the plain program name.
  const std::string version = ProgramFileVersion();
  if (!version.empty()) SetWindowTextUtf8(hwnd_, "Velmaro Survey Report - v" + version);
}

// The stored placement is tried before centring, and the last folder is opened before the check
// boxes are set from the config. A failure while loading the folder is caught by `Guard` and does
// not stop the rest of start-up.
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
  settings_.SetExportFormats(c);
  SetWindowTextUtf8(edtWifiOctet, c.LastOctet);
  // The page is switched before its change handler is attached, so start-up never connects.
  SetConnectionPage(c.LastModeWifi);
  connectionHandlerAttached_ = true;
}

bool TfrmMain::RestoreWindowPlacement() {
  const TScreenRect virtualScreen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                  GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // The virtual screen is passed so that the logic can decide whether the stored bounds are
  // usable; no placement means the caller centres the window.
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
  // The maximised state is applied only when the window is first shown, in `Show`.
  startMaximized_ = stored->Maximized;
  return true;
}

// Task bars are outside the work area; the monitor is the one the window is
// on (the primary one for a new window).
void TfrmMain::CentreOnWorkArea() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT work{};
  // When the monitor's info cannot be read, the primary work area from the system parameters is
  // used.
  if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor))
    work = monitor.rcWork;
  else
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{};
  GetWindowRect(hwnd_, &frame);
  const TScreenPoint p =
      velmaro::CentredInWorkArea(frame.right - frame.left, frame.bottom - frame.top,
                                 TScreenRect{work.left, work.top, work.right - work.left, work.bottom - work.top});
  SetWindowPos(hwnd_, nullptr, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmMain::Show(int showCommand) {
  // Only the plain show commands are turned into maximised; a command such as SW_SHOWMINIMIZED is
  // kept as given.
  if (startMaximized_ && (showCommand == SW_SHOWNORMAL || showCommand == SW_SHOWDEFAULT || showCommand == SW_SHOW))
    showCommand = SW_SHOWMAXIMIZED;
  ShowWindow(hwnd_, showCommand);
  UpdateWindow(hwnd_);
}

void TfrmMain::Activate(WPARAM wParam) {
  if (LOWORD(wParam) == WA_INACTIVE) {
    // The control with the focus gets it back when the user returns, as
    // in a dialog.
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
    return;
  }
  // The high word of WA_ACTIVE or WA_CLICKACTIVE is non-zero while the window is minimised; focus
  // is then left alone.
  if (HIWORD(wParam) == 0) {  // not minimised
    // The saved control is used only if it still exists, belongs to this window, and is visible
    // and enabled; otherwise the project list gets the focus.
    HWND focus = lastFocus_ != nullptr && IsWindow(lastFocus_) && IsChild(hwnd_, lastFocus_) &&
                         IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_)
                     ? lastFocus_
                     : lvProjects;
    SetFocus(focus);
  }
  // Activation is handled once the window is active (a message box
  // shown from the handler then has an active owner).
  if (formCreated_) PostMessageW(hwnd_, WM_APP, 0, 0);
}

void TfrmMain::FormActivate() {
  bool scan = false;
  // If the logic step throws, `scan` stays false and no scan starts. A failing scan start is
  // guarded on its own.
  Guard([&] { scan = logic_->FormActivate(wifiActive_, WindowTextUtf8(edtWifiOctet)); });
  if (scan) Guard([&] { deviceScan_->StartAutomaticScan(); });
}

namespace {

TScreenRect ScreenRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

// `closed_` makes this run once; the destructor sets it first, so a destroyed window stores
// nothing.
void TfrmMain::FormClose() {
  if (closed_) return;
  closed_ = true;
  // A minimised window counts as minimised even if it was maximised before being minimised.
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
    // `rcNormalPosition` is in workspace coordinates only for windows without WS_EX_TOOLWINDOW. In
    // that case it is shifted by the monitor's work-area offset to screen coordinates, so it
    // matches what `RestoreWindowPlacement` sets with SetWindowPos.
    if ((GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0 &&
        GetMonitorInfoW(MonitorFromRect(&normal, MONITOR_DEFAULTTOPRIMARY), &monitor))
      bounds = ScreenFromWorkspace(bounds, ScreenRect(monitor.rcMonitor), ScreenRect(monitor.rcWork));
  }
  Guard([&] { logic_->FormClose(state, bounds, wifiActive_); });
}

// Each header item loses both arrows; only the logic's sort column gets one back. A sort column
// outside the header's range leaves no arrow.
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
  // The single cable tab is added once; later calls only change the selection and the visible
  // page.
  if (SendMessageW(pgConnection, TCM_GETITEMCOUNT, 0, 0) == 0) {
    std::wstring text = WideFromUtf8("Kábel (USB/MTP)");
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(pgConnection, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  // A selection of -1 leaves no tab selected while the WiFi page shows.
  SendMessageW(pgConnection, TCM_SETCURSEL, wifiActive_ ? static_cast<WPARAM>(-1) : 0, 0);
  ShowWindow(tsCable, wifiActive_ ? SW_HIDE : SW_SHOW);
  ShowWindow(tsWifi, wifiActive_ ? SW_SHOW : SW_HIDE);
}

void TfrmMain::SetConnectionPage(bool wifi) {
  // Before `formCreated_` the call runs even for an unchanged value, so the first call always sets
  // the tab and the pages.
  if (wifi == wifiActive_ && formCreated_) return;
  const bool changed = wifi != wifiActive_;
  wifiActive_ = wifi;
  UpdateConnectionTabs();
  // The change handler runs only for a real change after `FormCreate`. For example, a stored WiFi
  // mode at start-up flips `wifiActive_` but connects nothing.
  if (changed && connectionHandlerAttached_) pgConnectionChange();
}

int TfrmMain::PreviewPage() const { return static_cast<int>(SendMessageW(pgPreview, TCM_GETCURSEL, 0, 0)); }

void TfrmMain::SetPreviewPage(int page) {
  SendMessageW(pgPreview, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
  ShowPreviewPageOnly(page);
}

void TfrmMain::ShowPreviewPageOnly(int page) {
  const HWND pages[] = {tsFieldbook, tsPoints, settings_.Handle()};
  // An index outside 0 to 2 hides all three pages.
  for (int i = 0; i < 3; ++i) ShowWindow(pages[i], i == page ? SW_SHOW : SW_HIDE);
}

// --- the WiFi address box ----------------------------------------------------

// The WiFi address box connects with its own Enter.
LRESULT CALLBACK TfrmMain::OctetEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR data) {
  auto* self = reinterpret_cast<TfrmMain*>(data);
  switch (message) {
    // When the dialog keyboard handling asks about an Enter key-down, the box claims all keys.
    // Enter is then delivered to it as a key instead of being taken by the window.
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
      // The CR character that the translated Enter produces is swallowed, so the edit never gets
      // it.
      if (wParam == L'\r') return 0;
      break;
    case WM_NCDESTROY:
      // The subclass is taken off as the control is destroyed, with the same id and procedure it
      // was installed with.
      RemoveWindowSubclass(window, &TfrmMain::OctetEditProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// --- handlers --------------------------------------------------------------

void TfrmMain::OpenFolder(const std::string& path) {
  Guard([&] { logic_->BrowseChosenPath(path); });
}

void TfrmMain::lvProjectsColumnClick(int column) {
  // The sort indicator is redrawn even when the logic's step fails, so it shows the logic's
  // current sort state.
  Guard([&] { logic_->lvProjectsColumnClick(column); });
  UpdateSortIndicator();
}

void TfrmMain::lvProjectsSelectItem(const NMLISTVIEW& change) {
  // Changes made while `SetProjectRows` refills the list are ignored. Of the rest, only a row that
  // turns from unselected to selected is passed on; a deselection or a repeated select is not.
  if (fillingProjects_ || change.iItem < 0 || (change.uChanged & LVIF_STATE) == 0) return;
  if ((change.uNewState & LVIS_SELECTED) == 0 || (change.uOldState & LVIS_SELECTED) != 0) return;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = change.iItem;
  // The row's parameter is the `ItemData` that `SetProjectRows` stored, which identifies the
  // project for the logic.
  if (!SendMessageW(lvProjects, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return;
  Guard([&] { logic_->lvProjectsSelectItem(static_cast<int32_t>(item.lParam), true); });
}

void TfrmMain::btnBrowseClick() {
  Guard([&] {
    const std::optional<TChosenFolder> chosen = ChooseFolder(hwnd_, TMainForm::BrowseTitle());
    if (!chosen) return;
    // A chosen folder has either a file-system path or only a shell item. With neither, the
    // unsupported-folder message is shown.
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
  // Runs after the guarded step even if it failed, so a close requested during the job is still
  // carried out.
  AfterJob();
}

void TfrmMain::btnExportClick() {
  Guard([&] { logic_->btnExportClick(); });
  AfterJob();
}

void TfrmMain::AfterJob() {
  // The close is posted, not sent, so the window closes after this handler returns; the flag is
  // cleared so it is posted once.
  if (closeAfterJob_ && !logic_->JobRunning() && hwnd_ != nullptr) {
    closeAfterJob_ = false;
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  }
}

void TfrmMain::btnSaveSettingsClick() {
  Guard([&] { logic_->btnSaveSettingsClick(); });
  // The insert scale shown on the settings page is refreshed after the save.
  settings_.ShowInsertScale();
}

void TfrmMain::btnConnectNetworkClick() {
  // `connecting_` stops a second connection from starting inside a running one, for example
  // through a message dispatched while it waits.
  if (connecting_) return;
  connecting_ = true;
  Guard([&] { logic_->ConnectNetwork(WindowTextUtf8(edtWifiOctet), true); });
  // Enter pressed again while the connection blocked the window would start
  // one more: what the box has queued meanwhile is dropped.
  MSG queued;
  // Only Enter key-downs at the head of the box's queue are removed. The first other key stops the
  // loop, so later typing is kept.
  while (PeekMessageW(&queued, edtWifiOctet, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && queued.wParam == VK_RETURN)
    PeekMessageW(&queued, edtWifiOctet, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
  while (PeekMessageW(&queued, edtWifiOctet, WM_CHAR, WM_CHAR, PM_NOREMOVE) && queued.wParam == L'\r')
    PeekMessageW(&queued, edtWifiOctet, WM_CHAR, WM_CHAR, PM_REMOVE);
  connecting_ = false;
}

void TfrmMain::pgConnectionChange() {
  Guard([&] { logic_->pgConnectionChange(wifiActive_, WindowTextUtf8(edtWifiOctet)); });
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
  // The low word of the reply is the text length; one more character leaves room for the
  // terminator, and the string is then cut at it.
  const LRESULT length = SendMessageW(sbMain, SB_GETTEXTLENGTHW, 0, 0);
  std::wstring text(static_cast<size_t>(LOWORD(length)) + 1, L'\0');
  SendMessageW(sbMain, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return Utf8FromWide(text);
}

void TfrmMain::ShowMessage(const std::string& text) {
  // With a hook set, no message box appears; the screenshot mode uses this to print messages
  // instead.
  if (MessageHook) {
    MessageHook(text);
    return;
  }
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // The program's title, the text and one OK button; modal to the window.
  MessageBoxW(hwnd_, WideFromUtf8(text).c_str(), kCaption, MB_OK | (hwnd_ == nullptr ? MB_TASKMODAL : MB_APPLMODAL));
  // The wait cursor comes back only while a busy step is still running.
  if (busyDepth_ > 0) SetCursor(previous);
}

// Busy calls nest. Two `SetBusy(true)` and one `SetBusy(false)` keep the wait cursor, and a
// `false` at depth 0 is ignored.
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
      // Moving the cursor to where it already is makes the control under it set its own cursor
      // again.
      SetCursorPos(p.x, p.y);
    }
  }
}

// Lets the window paint and run its timers; keyboard and mouse input waits
// until the step is over, so that a click cannot start a second action inside
// the running one.
void TfrmMain::ProcessPendingEvents() {
  // Paints what is invalid at once, before the queue is read.
  if (hwnd_ != nullptr) RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  MSG message;
  // The filters let only paint, posted and sent messages through, so input stays queued. At most
  // 1000 messages are handled per call, so a busy queue cannot hold the step forever.
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0,
                                           PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE);
       ++i) {
    if (message.message == WM_QUIT) {
      // WM_QUIT is posted again so the main message loop still sees it and ends the program.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

TInstrumentAnswer TfrmMain::PromptInstrument(const std::string& guessedSerial) {
  // With a prompter hook set, no dialog is shown; the screenshot mode answers the prompt this way.
  if (InstrumentPrompter) return InstrumentPrompter(guessedSerial);
  // The prompt needs the normal cursor while it waits for the user.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // The busy depth is set to 0 while the modal dialog runs, so that status updates and messages
  // inside it behave as when idle. It is restored afterwards, with the wait cursor if a step is
  // still busy.
  const int busy = busyDepth_;
  busyDepth_ = 0;
  TInstrumentAnswer answer = win32::PromptInstrument(hwnd_, guessedSerial);
  busyDepth_ = busy;
  if (busyDepth_ > 0) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return answer;
}

std::optional<std::string> TfrmMain::ChooseExportFolder() {
  // A chooser hook replaces the folder dialog; no value means the export was cancelled.
  if (ExportFolderChooser) return ExportFolderChooser();
  const int busy = busyDepth_;
  busyDepth_ = 0;
  std::optional<std::string> folder = win32::ChooseExportFolder(hwnd_, "Célmappa kiválasztása az exportáláshoz");
  busyDepth_ = busy;
  return folder;
}

void TfrmMain::SetSourceText(const std::string& text) { SetWindowTextUtf8(edtSource, text); }

void TfrmMain::SetProjectRows(const std::vector<TProjectRow>& rows) {
  // The flag keeps `lvProjectsSelectItem` silent while rows are deleted and inserted.
  fillingProjects_ = true;
  SendMessageW(lvProjects, WM_SETREDRAW, FALSE, 0);
  SendMessageW(lvProjects, LVM_DELETEALLITEMS, 0, 0);
  // Reserves room for all rows at once before inserting them one by one.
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
    // A row that cannot be inserted is skipped and `index` does not advance, so the next row takes
    // its place and the rows stay contiguous.
    if (at < 0) continue;
    std::wstring modified = WideFromUtf8(RegionalDateTimeText(row.Modified));
    // The third column says whether the project has a raw data file.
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
  // Drawing was switched off during the refill, so the whole list is invalidated to paint the new
  // rows.
  InvalidateRect(lvProjects, nullptr, TRUE);
  fillingProjects_ = false;
}

void TfrmMain::SetGenerateEnabled(bool enabled) { EnableWindow(btnGenerate, enabled); }
void TfrmMain::SetExportEnabled(bool enabled) { EnableWindow(btnExport, enabled); }

void TfrmMain::SetPreviews(const std::string& fieldbook, const std::string& pointsList) {
  // The preview text is prepared first, then its line breaks become CR LF so the memo shows each
  // line on its own.
  SetWindowTextW(memoFieldbook, EditText(PreviewText(fieldbook)).c_str());
  SetWindowTextW(memoPoints, EditText(PreviewText(pointsList)).c_str());
}

void TfrmMain::ShowFieldbookPage() { SetPreviewPage(0); }

void TfrmMain::FillSettings(const TReportConfig& config) { settings_.Fill(config); }
TSettingsValues TfrmMain::SettingsValues() { return settings_.Values(); }
std::string TfrmMain::FieldbookTemplateText() { return settings_.FieldbookTemplateText(); }
std::string TfrmMain::PointsTemplateText() { return settings_.PointsTemplateText(); }

TExportChoices TfrmMain::ExportChoices() {
  TExportChoices c;
  c.ZipProject = Checked(chkZipProject);
  c.SavePointsToDXF = Checked(chkSavePointsToDXF);
  c.ExportImages = Checked(chkExportImages);
  c.ExportGisPolygons = Checked(chkExportGisPolygons);
  c.ExportGisPolygonPoints = Checked(chkExportGisPolygonPoints);
  c.ExportKmz = Checked(chkExportKmz);
  // The six bottom-strip choices come from the check boxes; the settings page adds its own export
  // formats to the same structure.
  settings_.ReadExportFormats(c);
  return c;
}

void TfrmMain::SetDeviceItems(const std::vector<std::string>& items) {
  SendMessageW(cmbDevices, WM_SETREDRAW, FALSE, 0);
  // Resetting the content also clears the selection; the caller chooses one afterwards with
  // `SetDeviceItemIndex`, where -1 leaves none.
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
// With no callback, the timer posts WM_TIMER with `kScanTimerId` to the window. Starting it again
// with the same id replaces the running timer, and `StopScanTimer` and the destructor stop it by
// that id.
void TfrmMain::StartScanTimer(int intervalMs) { SetTimer(hwnd_, kScanTimerId, static_cast<UINT>(intervalMs), nullptr); }
void TfrmMain::StopScanTimer() { KillTimer(hwnd_, kScanTimerId); }

}  // namespace velmaro::win32
