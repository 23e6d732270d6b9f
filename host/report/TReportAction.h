#pragma once
// The four things a report designer does with a report.
enum class TReportAction { Print, Preview, SaveAs, Edit };
