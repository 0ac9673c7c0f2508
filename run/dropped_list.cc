#include "run/dropped_list.h"

#include "dos/calendar.h"
#include "dos/numbers.h"
#include "dos/visible_text.h"
#include "run/text_table.h"

namespace tidemark {
namespace {

std::string Padded2(int value) { return (value < 10 ? "0" : "") + Decimal(value); }

// Year, month and day, so that the lines sort by date; the year as the calendar reads two digits.
std::string DateText(PackedDate date) {
  return Decimal(PackedDateYear(date)) + "-" + Padded2(date.month) + "-" + Padded2(date.day);
}

}  // namespace

std::string DroppedList(const std::vector<DroppedMessage>& dropped) {
  if (dropped.empty()) return "";
  TextTable table({true, false, true, false, false, false, false, false});
  table.AddRow({"Board", "Path", "Msg", "Date", "From", "To", "Subject", "Why"});
  for (const DroppedMessage& message : dropped) {
    table.AddRow({Decimal(message.board), message.path, Decimal(message.number), DateText(message.date),
                  QuotedVisibleText(message.from), QuotedVisibleText(message.to), QuotedVisibleText(message.subject),
                  message.why});
  }
  return table.Text();
}

}  // namespace tidemark
