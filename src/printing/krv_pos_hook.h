// Vendor USB libraries behind the receipt-printer component: a hook object takes over the device's
// open, close, send and read, and names the printer model to use. Hook classes are kept in a
// registration list, asked in registration order; the program registers the Epson and Elgin
// libraries, which are loaded with dlopen when present on the machine.
//
// Invariants:
// - A hook class's `Brand` is upper case and unique in the list.
// - `CanInitilize` never throws: it answers whether the vendor library can be loaded.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printing/krv_pos_types.h"

namespace kv::printing {

class TKrvPosPrinterHook {
 public:
  virtual ~TKrvPosPrinterHook() = default;
  virtual std::string Brand() const = 0;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  virtual void Open(const std::string& porta) = 0;
  virtual void Close() = 0;
  virtual void WriteData(const ByteString& dados) = 0;
  virtual ByteString ReadData(int numBytes, int timeoutMs) = 0;

  bool Initialized = false;
  bool Connected = false;
  TKrvPosPrinterModelo PosPrinterModel = TKrvPosPrinterModelo::ppEscPosEpson;
  std::string PrinterName;
  std::string LibName;
};

struct TKrvPosPrinterHookClass {
  std::string Brand;
  std::function<bool()> CanInitilize;
  std::function<std::unique_ptr<TKrvPosPrinterHook>()> Criar;
};

// The registration list (Epson first, then Elgin).
std::vector<TKrvPosPrinterHookClass>& HooksRegistrados();

// Adds a hook class for as long as the returned object lives (tests, plug-ins).
class TKrvRegistroHook {
 public:
  explicit TKrvRegistroHook(TKrvPosPrinterHookClass c);
  ~TKrvRegistroHook();
  TKrvRegistroHook(const TKrvRegistroHook&) = delete;
  TKrvRegistroHook& operator=(const TKrvRegistroHook&) = delete;

 private:
  std::string brand_;
};

}  // namespace kv::printing
