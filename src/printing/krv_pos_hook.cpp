/*
 * Drives a vendor's receipt-printer library through four C functions looked up at run time, and
 * keeps the list from which such hooks are created. A caller picks an entry, asks whether its
 * library loads, creates the hook, then calls Init, Open, WriteData or ReadData, Close and
 * Shutdown, in that order. Init finds the entry points that the later calls go through, and the
 * Initialized and Connected flags decide what those calls may do. Failures to load, open or write
 * raise EPosPrinterException, while a failed read gives an empty string.
 */
#include "printing/krv_pos_hook.h"

#include <dlfcn.h>

#include <algorithm>

namespace kv::printing {

namespace {

// A vendor library reached with dlopen. The entry points are plain C functions that open a printer
// by name, close it, write a buffer and read into one with a time-out; their names are given per
// vendor below.
class THookBiblioteca : public TKrvPosPrinterHook {
 public:
  struct Simbolos {
    const char* abrir;
    const char* fechar;
    const char* escrever;
    const char* ler;
  };
  THookBiblioteca(std::string marca, std::string lib, Simbolos s, TKrvPosPrinterModelo modelo)
      : marca_(std::move(marca)), s_(s) {
    LibName = std::move(lib);
    PosPrinterModel = modelo;
  }
  // A hook dropped while still connected closes its printer here, before the library is unloaded.
  ~THookBiblioteca() override { Shutdown(); }
  std::string Brand() const override { return marca_; }
  void Init() override {
    if (Initialized) return;
    h_ = dlopen(LibName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h_) throw EPosPrinterException("Biblioteca " + LibName + " não encontrada");
    abrir_ = reinterpret_cast<int (*)(const char*)>(dlsym(h_, s_.abrir));
    fechar_ = reinterpret_cast<int (*)()>(dlsym(h_, s_.fechar));
    escrever_ = reinterpret_cast<int (*)(const unsigned char*, int)>(dlsym(h_, s_.escrever));
    ler_ = reinterpret_cast<int (*)(unsigned char*, int, int)>(dlsym(h_, s_.ler));
    // All four entry points are required. On failure the handle is released and cleared, so
    // Shutdown does not close it again and a later Init can start over.
    if (!abrir_ || !fechar_ || !escrever_ || !ler_) {
      dlclose(h_);
      h_ = nullptr;
      throw EPosPrinterException("Biblioteca " + LibName + " incompatível");
    }
    Initialized = true;
  }
  // The printer must be closed before dlclose, because fechar_ points into the library. The
  // cleared flags then keep the old function pointers from being called, and a second Shutdown
  // does nothing.
  void Shutdown() override {
    if (Connected) Close();
    if (h_) dlclose(h_);
    h_ = nullptr;
    Initialized = false;
  }
  void Open(const std::string& porta) override {
    Exigir();
    PrinterName = porta;
    // Zero is the library's success code. On a new hook Connected stays false after a failure, so
    // Close will not call the library.
    if (abrir_(porta.c_str()) != 0) throw EPosPrinterException("Erro abrindo a impressora " + porta + " (" + marca_ + ")");
    Connected = true;
  }
  void Close() override {
    if (fechar_ && Connected) fechar_();
    Connected = false;
  }
  void WriteData(const ByteString& d) override {
    Exigir();
    if (escrever_(reinterpret_cast<const unsigned char*>(d.data()), static_cast<int>(d.size())) < 0)
      throw EPosPrinterException("Erro enviando para a impressora (" + marca_ + ")");
  }
  ByteString ReadData(int n, int timeoutMs) override {
    Exigir();
    // The buffer holds at least 256 bytes, so a request for 0 still has room for a reply, and a
    // request for 10 may return more than 10.
    ByteString r(static_cast<size_t>(std::max(n, 256)), '\0');
    int k = ler_(reinterpret_cast<unsigned char*>(r.data()), static_cast<int>(r.size()), timeoutMs);
    r.resize(static_cast<size_t>(std::max(k, 0)));
    return r;
  }
  // Tests only that the library loads. Init can still refuse it when an entry point is absent.
  static bool PodeCarregar(const std::string& lib) {
    void* h = dlopen(lib.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!h) return false;
    dlclose(h);
    return true;
  }

 private:
  void Exigir() const {
    if (!Initialized) throw EPosPrinterException("Biblioteca " + LibName + " não inicializada");
  }
  std::string marca_;
  Simbolos s_;
  void* h_ = nullptr;
  int (*abrir_)(const char*) = nullptr;
  int (*fechar_)() = nullptr;
  int (*escrever_)(const unsigned char*, int) = nullptr;
  int (*ler_)(unsigned char*, int, int) = nullptr;
};

const char* kLibEpson = "libepsonposusb.so";
const char* kLibElgin = "libE1_Impressora.so";

std::vector<TKrvPosPrinterHookClass> Iniciais() {
  return {
      {"EPSON", [] { return THookBiblioteca::PodeCarregar(kLibEpson); },
       [] {
         return std::make_unique<THookBiblioteca>("EPSON", kLibEpson,
                                                  THookBiblioteca::Simbolos{"OpenPrinter", "ClosePrinter",
                                                                            "WritePrinter", "ReadPrinter"},
                                                  TKrvPosPrinterModelo::ppEscPosEpson);
       }},
      {"ELGIN", [] { return THookBiblioteca::PodeCarregar(kLibElgin); },
       [] {
         return std::make_unique<THookBiblioteca>("ELGIN", kLibElgin,
                                                  THookBiblioteca::Simbolos{"AbreConexaoUSB", "FechaConexaoUSB",
                                                                            "EnviaBufferUSB", "LeBufferUSB"},
                                                  TKrvPosPrinterModelo::ppEscVox);
       }},
  };
}

}  // namespace

std::vector<TKrvPosPrinterHookClass>& HooksRegistrados() {
  // Built on the first call, so a registration object created during program start finds the list
  // ready, and the list outlives it at exit.
  static std::vector<TKrvPosPrinterHookClass> lista = Iniciais();
  return lista;
}

// The brand is copied before the class is moved into the list, since the destructor finds the
// entry by it.
TKrvRegistroHook::TKrvRegistroHook(TKrvPosPrinterHookClass c) : brand_(c.Brand) {
  HooksRegistrados().push_back(std::move(c));
}

// Removes every entry of this brand, which is why brands must be unique: reusing a built-in name
// would remove the built-in entry too.
TKrvRegistroHook::~TKrvRegistroHook() {
  auto& l = HooksRegistrados();
  l.erase(std::remove_if(l.begin(), l.end(), [&](const TKrvPosPrinterHookClass& c) { return c.Brand == brand_; }),
          l.end());
}

}  // namespace kv::printing
