#include "msgbase/board_files.h"

#include <cstdlib>

#include "core/error_trap.h"

namespace tidemark {
namespace {

std::string BoardFileName(std::string_view path, std::string_view stem, int16_t board,
                          std::string_view tail) {
  std::string name(path);
  name += stem;
  name += BoardSuffix(board);
  name += tail;
  return name;
}

// The byte that holds bit n and the bit's mask within it; a bit beyond the
// text is a misuse that ends the run.
bool LocateBit(State& state, std::string_view bits, int16_t n, std::size_t& byte, uint8_t& mask) {
  if (n < 0 || static_cast<std::size_t>(n / 8) >= bits.size()) {
    OnFatalError(state, dos::kIllegalFunctionCall);
    return false;
  }
  byte = static_cast<std::size_t>(n / 8);
  mask = static_cast<uint8_t>(1u << (n % 8));
  return true;
}

}  // namespace

std::string BoardSuffix(int16_t board) {
  std::string digits = "00" + std::to_string(std::abs(static_cast<int>(board)));
  return digits.substr(digits.size() - 3);
}

std::string HeaderFileName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MData.", board, "");
}
std::string TextFileName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MBase.", board, "");
}
std::string HeaderBackupName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MD", board, ".BAK");
}
std::string TextBackupName(std::string_view path, int16_t board) {
  return BoardFileName(path, "MB", board, ".BAK");
}

std::string SetFlagBit(State& state, std::string_view bits, int16_t n) {
  LocationMark mark(state, location::kSetFlagBit);
  std::string result(bits);
  std::size_t byte;
  uint8_t mask;
  if (LocateBit(state, bits, n, byte, mask)) result[byte] = static_cast<char>(result[byte] | mask);
  return result;
}

std::string ClearFlagBit(State& state, std::string_view bits, int16_t n) {
  LocationMark mark(state, location::kClearFlagBit);
  std::string result(bits);
  std::size_t byte;
  uint8_t mask;
  if (LocateBit(state, bits, n, byte, mask)) result[byte] = static_cast<char>(result[byte] & ~mask);
  return result;
}

int16_t TestFlagBit(State& state, std::string_view bits, int16_t n) {
  LocationMark mark(state, location::kTestFlagBit);
  std::size_t byte;
  uint8_t mask;
  if (!LocateBit(state, bits, n, byte, mask)) return 0;
  return (static_cast<uint8_t>(bits[byte]) & mask) != 0 ? -1 : 0;
}

void DeleteBoardBackups(State& state) {
  DeleteFile(state, HeaderBackupName(state.boardPath, state.currentBoard));
  DeleteFile(state, TextBackupName(state.boardPath, state.currentBoard));
}

}  // namespace tidemark
