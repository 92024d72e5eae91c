#pragma once

namespace vantrope {

// The name the run's failing steps are reported under; users and their scripts know it, so it
// stays what the page's button has always been called.
inline constexpr char kExportProcedure[] = "Form2.PushButton5_Click";

// The export run's numbered steps. A failing step is reported with its number, which users and
// their scripts know: a number never changes and names one action only. A new step takes a
// free even number near the steps it goes with.
enum class ExportStep : int {
    CreateConnection = 100,
    CreateRecordset = 102,
    IsExporting = 104,  // a run that is going on already
    SetExporting = 106,
    ListIsEmpty = 108,
    BusyPointer = 110,
    ConnectionMode = 112,
    OpenConnection = 114,
    CreateApplication = 116,
    AddWorkbook = 118,
    CountSheets = 120,  // while the new workbook has more than one sheet
    DeleteLastSheet = 122,
    SetFirstSheet = 124,
    CountListed = 126,
    IsTicked = 128,
    ReadEntry = 130,       // the entry's text and query
    ShowShare = 132,       // the bar's share of the list
    ShowTableName = 134,   // the bar's text
    CloseRecordset = 136,  // if it is open
    CursorLocation = 138,
    OpenTable = 140,
    IsFirstSheet = 142,
    TakeActiveSheet = 144,
    ClearFirstSheet = 146,
    AddSheet = 148,  // a table's sheet, or the next sheet of a table longer than one
    IsNameTooLong = 150,
    CutName = 152,
    TakeNameBase = 154,
    FirstNumber = 156,
    IsNameTaken = 158,
    NumberName = 160,
    NextNumber = 162,
    NameSheet = 164,
    ActivateTableSheet = 166,  // a long table's first sheet, once its rows are written
    CountRows = 172,
    CountHeaderFields = 174,
    YieldBeforeHeaderCell = 176,
    WriteHeader = 178,     // the header row's style, and each of its cells
    IsAtEnd = 182,         // of the rows
    YieldBeforeRow = 184,  // also while ranges read
    ShowRow = 186,
    CountRowFields = 188,
    YieldBeforeField = 190,
    ShowField = 192,
    IsLongBinary = 194,
    WriteBinaryCell = 196,
    WriteDataCell = 198,
    ReadDate = 200,       // a value of a column of dates that is no date
    MoveToNextRow = 202,  // also a range's first row
    AddQuerySheet = 204,  // the last sheet, which lists the sheets' tables and queries
    WriteQuerySheet = 206,
    FitColumns = 208,
    ShowApplication = 210,
    ResetShare = 212,
    ResetText = 214,
    DefaultPointer = 216,
    RestoreWindow = 218,  // if minimised
    SayDone = 222,
    CloseConnection = 224,  // if it is open
    ClearExporting = 228,
};

}  // namespace vantrope
