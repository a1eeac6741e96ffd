// Status, information, raw exchanges and vendor USB hooks of the receipt-printer component.
#include <algorithm>
#include <cctype>

#include "printing/krv_pos_hook.h"
#include "printing/krv_pos_printer.h"
#include "printing/krv_pos_texto.h"

namespace kv::printing {

namespace {

using S = TKrvPosTipoStatus;
using texto::Aparar;
using texto::DividirLinhas;
using texto::NumeroOu;

}  // namespace


// Files, parallel ports and raw spooler printers are write-only here. A device type not listed
// counts as readable, so a new write-only type has to be added to the cases.
bool TKrvPosPrinter::PodeLerDaPorta() const {
  switch (device_.Tipo()) {
    case TKrvDeviceType::dtFile:
    case TKrvDeviceType::dtParallel:
    case TKrvDeviceType::dtRawPrinter: return false;
    default: return true;
  }
}

std::string TKrvPosPrinter::LogStatus(TKrvPosPrinterStatus s) const {
  std::string r = "   ";
  for (int i = 0; i < kNumTiposStatus; ++i)
    if (s.Tem(static_cast<S>(i))) r += std::string(StatusNome(static_cast<S>(i))) + ", ";
  return r;
}

// Queries the printer up to the given number of times and returns the last answer. A write-only
// port is not an error: the result then holds just stApenasEscrita and the port is never opened.
TKrvPosPrinterStatus TKrvPosPrinter::LerStatusImpressora(int tentativas) {
  if (tentativas < 2) tentativas = 1;
  GravarLog("LerStatusImpressora( " + std::to_string(tentativas) + " )");
  TKrvPosPrinterStatus st;
  if (!PodeLerDaPorta()) {
    st.Incluir(S::stApenasEscrita);
    GravarLog(LogStatus(st));
    return st;
  }
  bool antes = ativo_;
  // Runs on both the normal and the failing path, so the component returns to the active state it
  // had before the call and, under port control, the port is closed again.
  auto restaurar = [&] {
    SetAtivo(antes);
    if (ControlePorta) DesativarPorta();
  };
  try {
    Ativar();
    AtivarPorta();
    for (int i = 0; i < tentativas; ++i) {
      // Each attempt starts from an empty status; otherwise a read error from the first try would
      // remain set and force all the others.
      st = TKrvPosPrinterStatus();
      posPrinter_->LerStatus(st);
      if (!st.Tem(S::stErroLeitura)) break;
    }
    // Flips the drawer flag once, after the retries, for drawers whose sensor reports the opposite
    // level: a reported open becomes closed.
    if (ConfigGaveta.SinalInvertido) st.Alternar(S::stGavetaAberta);
  } catch (...) {
    restaurar();
    throw;
  }
  restaurar();
  if (!st.Vazio()) GravarLog(LogStatus(st));
  return st;
}

std::string TKrvPosPrinter::LerInfoImpressora() {
  GravarLog("LerInfoImpressora");
  bool antes = ativo_;
  auto restaurar = [&] {
    SetAtivo(antes);
    if (ControlePorta) DesativarPorta();
  };
  std::string r;
  try {
    // Thrown inside the try so that an unreadable port also goes through restaurar before the
    // caller sees the error.
    if (!PodeLerDaPorta())
      throw EPosPrinterException(std::string("Leitura de Informações não disponível na porta: ") +
                                 DeviceTypeNome(device_.Tipo()));
    Ativar();
    AtivarPorta();
    r = posPrinter_->LerInfo();
    if (!r.empty()) GravarLog("   " + r, true);
  } catch (...) {
    restaurar();
    throw;
  }
  restaurar();
  return r;
}

// Fills the four capability fields from a single information request. A write-only port sets them
// to -1, which also stops the getters from asking again.
void TKrvPosPrinter::LerCapacidades() {
  if (!PodeLerDaPorta()) {
    temGuilhotina_ = temCheque_ = temAutenticacao_ = temMICR_ = -1;
    return;
  }
  std::string info = LerInfoImpressora();
  TKrvInfoList l;
  for (const std::string& linha : DividirLinhas(info)) {
    // Splits at the first equals sign only, so a value may itself contain one: A=b=c gives name A
    // and value b=c. Lines without the sign are skipped.
    size_t eq = linha.find('=');
    if (eq != std::string::npos) l.Set(linha.substr(0, eq), linha.substr(eq + 1));
  }
  temGuilhotina_ = NumeroOu(l.Valor("Guilhotina"), 0);
  temCheque_ = NumeroOu(l.Valor("Cheque"), 0);
  temAutenticacao_ = NumeroOu(l.Valor("Autenticacao"), 0);
  temMICR_ = NumeroOu(l.Valor(" MICR"), 0);
}

int32_t TKrvPosPrinter::TemGuilhotina() {
  // -2 means not asked yet. If the request throws, the field stays at -2 and the next call tries
  // again.
  if (temGuilhotina_ == -2) LerCapacidades();
  return temGuilhotina_;
}
int32_t TKrvPosPrinter::TemCheque() {
  if (temCheque_ == -2) LerCapacidades();
  return temCheque_;
}
int32_t TKrvPosPrinter::TemAutenticacao() {
  if (temAutenticacao_ == -2) LerCapacidades();
  return temAutenticacao_;
}
int32_t TKrvPosPrinter::TemMICR() {
  if (temMICR_ == -2) LerCapacidades();
  return temMICR_;
}

ByteString TKrvPosPrinter::TxRx(const ByteString& cmd, uint8_t bytesToRead, int timeoutMs, bool waitForTerminator) {
  // With port control every transmission closes the port and the cheque wait reads the status right
  // after one: unopened, that read fails and the cheque is never printed. Closed again afterwards.
  const bool abriu = !device_.Ativo();
  if (abriu) device_.Ativar();
  device_.Limpar();
  GravarLog("TX -> " + cmd, true);
  int t = timeoutMs;
  // A timeout of 0 means the device's own, raised to at least 1500 on TCP: 500 becomes 1500, 3000
  // stays. A timeout given by the caller is used as it is, even on TCP.
  if (t == 0) {
    t = device_.TimeOut;
    if (device_.IsTCPPort()) t = std::max(t, 1500);
  }
  // Both settings belong to the shared device, so they are saved here and put back on success and
  // on failure alike.
  int timeoutAntes = device_.TimeOut, intervaloAntes = device_.IntervaloAposByte;
  device_.TimeOut = t;
  device_.IntervaloAposByte = 0;
  ByteString r;
  try {
    if (!cmd.empty()) {
      device_.EnviaString(cmd);
      Pausa(10);
    }
    // With a terminator the count passed is 0 and bytesToRead goes in as the third argument
    // instead, so its meaning depends on waitForTerminator.
    r = waitForTerminator ? device_.Ler(0, t, bytesToRead) : device_.Ler(bytesToRead, t);
  } catch (...) {
    device_.TimeOut = timeoutAntes;
    device_.IntervaloAposByte = intervaloAntes;
    if (abriu) device_.Desativar();
    throw;
  }
  device_.TimeOut = timeoutAntes;
  device_.IntervaloAposByte = intervaloAntes;
  if (abriu) device_.Desativar();
  GravarLog("RX <- " + r, true);
  return r;
}

// ---- USB hooks

void TKrvPosPrinter::LiberarHook() {
  // The device callbacks hold a raw pointer to the hook, so they must be cleared before the hook
  // is destroyed. A failing Shutdown is swallowed so that the reset still happens.
  device_.LimparHooks();
  if (hook_) {
    try {
      hook_->Shutdown();
    } catch (...) {
    }
    hook_.reset();
  }
}

void TKrvPosPrinter::EscolherHook() {
  if (device_.Tipo() != TKrvDeviceType::dtHook) {
    LiberarHook();
    return;
  }
  std::string porta = device_.Porta();
  std::string marca;
  size_t dois = porta.find(':');
  // The brand is whatever follows the first colon, trimmed and put in capitals: USB: abc gives
  // ABC. It is compared exactly with the registry, so a registered brand must be in capitals to be
  // found by name.
  if (dois != std::string::npos) marca = Aparar(porta.substr(dois + 1));
  for (char& ch : marca) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto& registro = HooksRegistrados();
  // With no brand in the port name, the first registered hook that reports it can initialize is
  // taken; registration order therefore decides.
  if (marca.empty()) {
    for (auto& c : registro)
      if (c.CanInitilize && c.CanInitilize()) {
        marca = c.Brand;
        break;
      }
    if (marca.empty()) throw EPosPrinterException("Nenhuma biblioteca de modo USB encontrada");
  }
  // Keeps a hook of the same brand, which avoids closing and reinitializing the USB library on
  // repeated calls.
  if (hook_ && hook_->Brand() == marca) return;
  if (hook_) LiberarHook();
  const TKrvPosPrinterHookClass* classe = nullptr;
  for (auto& c : registro)
    if (c.Brand == marca) classe = &c;
  if (!classe) throw EPosPrinterException("Marca " + marca + ", não tem suporte em modo USB");
  hook_ = classe->Criar();
  SetModelo(hook_->PosPrinterModel);
  hook_->Init();
  // The callbacks capture the plain pointer, not ownership; hook_ keeps the object alive, and
  // LiberarHook removes the callbacks first.
  TKrvPosPrinterHook* h = hook_.get();
  device_.HookAtivar = [h](const std::string& p) { h->Open(p); };
  device_.HookDesativar = [h] { h->Close(); };
  device_.HookEnviar = [h](const ByteString& d) { h->WriteData(d); };
  device_.HookLer = [h](int n, int t) { return h->ReadData(n, t); };
}

}  // namespace kv::printing
