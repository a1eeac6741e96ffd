/*
 * Runs card (TEF) operations through a replaceable provider and keeps their responses on disk
 * until they are settled. The component sets the sale's identifier and calls the provider between
 * RegistrarInicioOperacao and RegistrarFimOperacao; the latter interprets the answer into the last
 * response, stores an approved one and raises QuandoFinalizarOperacao. Confirming or undoing
 * writes the decision to the response's file first, tells the provider next and marks the file
 * settled last, so a restart can resume between these steps. Inicializar must run before a
 * payment: it rebuilds the store and handles the files left in the work directory as the settings
 * say.
 */
#include "payment/krv_tef_api.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/cp1252.h"
#include "core/data_folder.h"
#include "core/formato_br.h"
#include "payment/krv_tef_api_paygoweb.h"
#include "printing/layouts_pagamento.h"

namespace kv::payment {

namespace {

// True only for a regular file: a directory of that name, a blank name or a failed stat all count
// as absent.
bool ArquivoExiste(const std::string& f) {
  struct stat st {};
  return !f.empty() && ::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A blank directory stays blank instead of becoming "/", because VerificarDiretorioTrabalho takes
// blank as the sign to use the default folder. " /x/tef " becomes "/x/tef/".
std::string ComBarra(std::string d) {
  d = Trim(d);
  if (!d.empty() && d.back() != '/') d += '/';
  return d;
}

std::string Agora(const char* padrao) {
  return core::FormatDateTimeBR(padrao, QDateTime::currentDateTime());
}

// Decision on disk (899-002): the status chosen for the transaction before the library was told.
constexpr int kSeqDecisao = 2;

// Changes the response in memory only; the caller must follow with GravarRespostaTEF for the
// decision to reach the disk.
void GravarDecisao(TKrvTEFResp& r, TKrvTEFStatusTransacao s) {
  r.Conteudo.GravaInformacao(899, kSeqDecisao, std::to_string(static_cast<int>(s)));
}

// On false `s` keeps the caller's value, and FinalizarTransacoesPendentes relies on that to fall
// back to its own status. Blank text, text that is not a number and a number outside 0 to 5 all
// count as no decision, so a damaged file cannot yield a status the enum does not have.
bool LerDecisao(TKrvTEFResp& r, TKrvTEFStatusTransacao& s) {
  const std::string v = Trim(r.Conteudo.LeInformacao(899, kSeqDecisao).AsString());
  if (v.empty()) return false;
  int n = 0;
  if (!core::TryStrToInt(v, n) || n < 0 || n > 5) return false;
  s = static_cast<TKrvTEFStatusTransacao>(n);
  return true;
}

// Whatever is not one of the two success statuses is a reversal, so a status added to the enum
// counts as one until it is listed here.
bool Estorno(TKrvTEFStatusTransacao s) {
  return s != TKrvTEFStatusTransacao::tefstsSucessoAutomatico && s != TKrvTEFStatusTransacao::tefstsSucessoManual;
}

// The library answers so when the transaction was already settled (by an earlier send that the
// program did not live to mark).
bool JaResolvida(const std::exception& e) {
  // The case is recognised by the message text alone; rewording that message where it is raised
  // would turn settled transactions back into errors.
  return std::string(e.what()).find("não existe ou já foi confirmada") != std::string::npos;
}

// The library's "already settled" counts as done only when the decision on disk before this send was
// the same kind (a confirmation, or a reversal); otherwise its error stands and that earlier decision is
// put back on disk.
bool JaResolvidaComAMesmaDecisao(const EKrvTEFErro& e, TKrvTEFResp* guardada,
                                 const std::optional<TKrvTEFStatusTransacao>& antes, TKrvTEFStatusTransacao status,
                                 TKrvTEFAPIRespostas& respostas) {
  // Example: with tefstsErroEnergia on disk and tefstsErroDiverso sent now, both are reversals and
  // the answer is true. With tefstsSucessoManual on disk and a reversal sent now, the answer is
  // false, the confirmation is written back and the caller rethrows. With no earlier decision a
  // blank is written, which LerDecisao reads as none.
  if (!JaResolvida(e) || !guardada) return false;
  if (antes && Estorno(*antes) == Estorno(status)) return true;
  guardada->Conteudo.GravaInformacao(899, kSeqDecisao,
                                     antes ? std::to_string(static_cast<int>(*antes)) : std::string());
  respostas.GravarRespostaTEF(*guardada);
  return false;
}

}  // namespace

// The limit counts QString characters and not UTF-8 bytes, so an accented letter is never cut in
// half: "ação" with a limit of 2 gives "aç", which is three bytes. A limit of zero or less means
// no limit.
std::string TextoAparado(const std::string& v, int maximo) {
  const std::string t = Trim(v);
  return maximo > 0 ? QString::fromStdString(t).left(maximo).toStdString() : t;
}

// "Registered" means the program has nothing left to record from this response; PodeApagar reads
// it before an approved payment's file may go.
bool RespostaRegistrada(TKrvTEFResp& r) { return UpperAscii(Trim(r.Conteudo.LeInformacao(899, kSeqRegistrada).AsString())) == "S"; }
std::optional<TKrvTEFStatusTransacao> DecisaoGravada(TKrvTEFResp& r) {
  TKrvTEFStatusTransacao s;
  if (!LerDecisao(r, s)) return std::nullopt;
  return s;
}
// Marks the object only; the file learns of it at the next GravarRespostaTEF of that response.
void MarcarRespostaRegistrada(TKrvTEFResp& r) { r.Conteudo.GravaInformacao(899, kSeqRegistrada, "S"); }

// ---- store

TKrvTEFAPIRespostas::TKrvTEFAPIRespostas(TFabricaResposta fabrica, const std::string& dirTrabalho, bool gravar,
                                         bool limpar)
    : fabrica_(std::move(fabrica)), dir_(ComBarra(dirTrabalho)), gravar_(gravar), limpar_(limpar) {}

// Empties the memory side only; the files stay in the work directory and can be loaded again.
void TKrvTEFAPIRespostas::Clear() {
  lista_.clear();
  identificador_.clear();
  dataHora_ = 0;
}

// Makes new response objects through this store's own factory, so the two lists share nothing. The
// directory and the two flags stay this store's own. The self-assignment test matters because
// Clear would otherwise empty the source too.
void TKrvTEFAPIRespostas::Assign(const TKrvTEFAPIRespostas& origem) {
  if (&origem == this) return;
  Clear();
  for (const auto& r : origem.lista_) {
    auto copia = fabrica_();
    copia->Assign(*r);
    lista_.push_back(std::move(copia));
  }
  identificador_ = origem.identificador_;
  dataHora_ = origem.dataHora_;
}

// Called before files are read or written, so the folder is made on first use. The result of
// mkpath is not looked at: the stat that follows decides, and it also refuses a plain file
// standing at that path.
void TKrvTEFAPIRespostas::VerificarDiretorioTrabalho() {
  if (dir_.empty()) dir_ = core::DataFolder() + "/tef/";
  QDir().mkpath(QString::fromStdString(dir_));
  struct stat st {};
  if (::stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw EKrvTEFAPIErro("Diretorio " + dir_ + " não existe");
}

void TKrvTEFAPIRespostas::SetIdentificadorTransacao(const std::string& valor) {
  std::string v = Trim(valor);
  // The same identifier again means another payment of the same sale: returning here keeps the
  // responses already stored for it. A different one starts a new sale, and with limpar_ set the
  // old sale's responses are cleared first.
  if (v == identificador_) return;
  if (limpar_) LimparRespostasTEF();
  // LimparRespostasTEF has blanked the identifier by now, so the new one must be set after it,
  // never before.
  if (v.empty()) v = Agora("yyyymmddhhnnss");
  identificador_ = v;
  dataHora_ = core::DateTimeToDouble(QDateTime::currentDateTime());
}

// Finds the first stored transaction with this network and NSU. The network is compared trimmed
// and without regard to case, the NSU exactly, and a blank `fin` matches whatever finalisation
// code is stored. Gives -1 when there is none; the index holds only until the list next changes.
int TKrvTEFAPIRespostas::AcharTransacao(const std::string& rede, const std::string& nsu, const std::string& fin) {
  const std::string r = LowerAscii(Trim(rede));
  for (std::size_t i = 0; i < lista_.size(); ++i) {
    TKrvTEFResp& x = *lista_[i];
    if (LowerAscii(Trim(x.Rede)) != r || x.NSU != nsu) continue;
    if (!fin.empty() && x.Finalizacao != fin) continue;
    return static_cast<int>(i);
  }
  return -1;
}

// Adding a transaction already listed returns its index and leaves the stored copy and its file as
// they were; TratarRespostaOperacao notices this because Count does not grow. Without a network or
// an NSU there is nothing to compare, so such a response is added each time.
int TKrvTEFAPIRespostas::AdicionarRespostaTEF(const TKrvTEFResp& resp) {
  if (!Trim(resp.Rede).empty() && !Trim(resp.NSU).empty()) {
    int i = AcharTransacao(resp.Rede, resp.NSU, resp.Finalizacao);
    if (i >= 0) return i;
  }
  auto copia = fabrica_();
  copia->Assign(resp);
  lista_.push_back(std::move(copia));
  int indice = Count() - 1;
  if (gravar_) GravarRespostaIndice(indice, true);
  return indice;
}

// Fault mended: a file named after the new response's index alone could be one a listed response
// still writes to (its index moved down after a deletion) and would overwrite that transaction; the
// first name no listed response and no file holds is taken.
std::string TKrvTEFAPIRespostas::ProximoArquivoLivre() const {
  // Both tests are needed, since a listed response may own a name whose file is gone. With
  // Krv_000.tef on disk and Krv_001.tef held only by a listed response, the answer is Krv_002.tef.
  for (int n = 0;; ++n) {
    char nome[32];
    std::snprintf(nome, sizeof nome, "Krv_%03d.tef", n);
    const std::string f = dir_ + nome;
    bool usado = ArquivoExiste(f);
    for (const auto& r : lista_)
      if (r->ArqBackup() == f) usado = true;
    if (!usado) return f;
  }
}

void TKrvTEFAPIRespostas::GravarRespostaIndice(int indice, bool forcar) {
  TKrvTEFResp& r = GetItem(indice);
  // A response that needs no confirmation and has no receipt image gets no file, and its ArqBackup
  // stays blank; later calls of GravarRespostaTEF for it then do nothing.
  if (!r.Confirmar && r.ImagemComprovante1aVia.empty() && r.ImagemComprovante2aVia.empty()) return;
  VerificarDiretorioTrabalho();
  // A response that already has a file is written back to that same file, so one transaction does
  // not end up in two.
  const std::string nome = !r.ArqBackup().empty() ? r.ArqBackup() : ProximoArquivoLivre();
  if (forcar || !ArquivoExiste(nome)) {
    r.SetArqBackup(nome);
    r.Conteudo.GravarArquivo(nome, true);
  }
}

// Rewrites the response's own file with its present content. One without a file is passed over
// silently, so callers need not test for it.
void TKrvTEFAPIRespostas::GravarRespostaTEF(TKrvTEFResp& resp, bool sincronizar) {
  if (!resp.ArqBackup().empty()) resp.Conteudo.GravarArquivo(resp.ArqBackup(), sincronizar);
}

void TKrvTEFAPIRespostas::GravarRespostaTEF(int indice) {
  if (indice >= 0 && indice < Count()) GravarRespostaTEF(GetItem(indice));
}

// Marks the transaction as settled and writes that down at once. It must run only after the
// provider has accepted the decision: from then on the pending checks skip this response.
void TKrvTEFAPIRespostas::AtualizarTransacaoComTerceiraPerna(TKrvTEFResp* resp) {
  if (!resp) return;
  resp->SetCNFEnviado(true);
  GravarRespostaTEF(*resp, true);
}

void TKrvTEFAPIRespostas::AtualizarTransacaoComTerceiraPerna(const std::string& rede, const std::string& nsu,
                                                            const std::string& fin) {
  int i = AcharTransacao(rede, nsu, fin);
  if (i >= 0) AtualizarTransacaoComTerceiraPerna(&GetItem(i));
}

void TKrvTEFAPIRespostas::ApagarRespostaTEF(int indice) {
  if (indice < 0 || indice >= Count()) return;
  TKrvTEFResp& r = GetItem(indice);
  // The file goes before the list entry, because erasing the entry destroys `r` and with it the
  // file name.
  if (ArquivoExiste(r.ArqBackup())) ::unlink(r.ArqBackup().c_str());
  lista_.erase(lista_.begin() + indice);
}

// The match is by address and not by content: a copy, such as the component's last response,
// deletes nothing. The return ends the loop as soon as the list has changed.
void TKrvTEFAPIRespostas::ApagarRespostaTEF(const TKrvTEFResp& resp) {
  for (std::size_t i = 0; i < lista_.size(); ++i)
    if (lista_[i].get() == &resp) return ApagarRespostaTEF(static_cast<int>(i));
}

// Four conditions together keep a file: a payment ("CRT"), approved, already settled and not yet
// registered. A reversal is marked registered by FinalizarTransacao, so it does not count as a
// payment still to be recorded.
bool TKrvTEFAPIRespostas::PodeApagar(TKrvTEFResp& r) {
  return !(r.Header() == "CRT" && r.Sucesso && r.CNFEnviado() && !RespostaRegistrada(r));
}

// Goes backwards so that deleting an entry does not shift the ones still to be looked at. Clear
// then drops the kept responses from memory as well, but their files remain for the next load.
void TKrvTEFAPIRespostas::LimparRespostasTEF() {
  // Fault mended (lost card payment): the file of an approved, confirmed payment that the program has not yet
  // recorded is all the next start has to record it from; deleted with the old sale, the charge is never recorded.
  for (int i = Count() - 1; i >= 0; --i)
    if (PodeApagar(GetItem(i))) ApagarRespostaTEF(i);
  Clear();
}

// Replaces the list with what the work directory holds; responses that live only in memory are
// lost by it.
void TKrvTEFAPIRespostas::CarregarRespostasDoDiretorioTrabalho() {
  VerificarDiretorioTrabalho();
  Clear();
  std::vector<std::string> nomes;
  if (DIR* d = ::opendir(dir_.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      // Longer than 8 characters means at least one character between "Krv_" and ".tef". A file
      // moved aside ends in ".ilegivel", so it fails this test and is not read again.
      if (n.size() > 8 && n.compare(0, 4, "Krv_") == 0 && n.compare(n.size() - 4, 4, ".tef") == 0) nomes.push_back(n);
    }
    ::closedir(d);
  }
  // readdir gives names in no fixed order; sorting makes the list, and the file read last, the
  // same on each start.
  std::sort(nomes.begin(), nomes.end());
  for (const auto& n : nomes) {
    const std::string f = dir_ + n;
    auto r = fabrica_();
    try {
      r->LeArquivo(f);
    } catch (const std::exception&) {
      // An unreadable file is moved aside, never taken for a response. Raised, one damaged file would
      // stop every card charge, and the pending transactions of the other files would never be
      // confirmed or undone.
      ::rename(f.c_str(), (f + ".ilegivel").c_str());
      continue;
    }
    // A file that reads with no lines (one left empty by a crash while it was written) is moved aside
    // too: taken as a response it would stand for a transaction that has no sale and no data, and as the
    // last file read it would blank the store's transaction identifier and its time.
    if (r->Conteudo.Count() == 0) {
      ::rename(f.c_str(), (f + ".ilegivel").c_str());
      continue;
    }
    // The loaded response keeps its own file name, so later marks are written to the file it came
    // from and not to a new one.
    r->SetArqBackup(f);
    // Each file overwrites the one before, so the store ends with the identifier and time of the
    // last file. A payment that then arrives with that same identifier keeps the loaded responses.
    identificador_ = r->DocumentoVinculado;
    dataHora_ = r->DataHoraTransacaoLocal;
    lista_.push_back(std::move(r));
  }
}

void TKrvTEFAPIRespostas::SalvarRespostasTEF() {
  for (int i = 0; i < Count(); ++i) GravarRespostaIndice(i, true);
}

// ---- provider base

TKrvTEFAPIComumClass::TKrvTEFAPIComumClass(TKrvTEFAPIComum* owner) : owner_(owner) {
  // The provider works on the owner's store, last response and events throughout, so one without
  // an owner is refused at birth.
  if (!owner) throw EKrvTEFAPIErro("O componente TKrvTEFAPIComumClass, deve ser filho de TKrvTEFAPIComum");
}

// The store and the last response are both made through this factory, so they hold the same
// response type and can be assigned to one another.
TFabricaResposta TKrvTEFAPIComumClass::FabricaResposta() const {
  return [] { return std::make_unique<TKrvTEFResp>(); };
}

// Raises the error of an operation this provider lacks; the message is never blank, so DoException
// always throws and the return values after its calls are not reached.
void TKrvTEFAPIComumClass::NaoImplementado(const std::string& metodo) {
  // The provider's own class name, without its namespace.
  int estado = 0;
  // typeid(*this) gives the derived provider's type. The demangled text is allocated with malloc,
  // hence std::free as the deleter. "kv::payment::TKrvTEFAPIClassPayGoWeb" is cut down to the part
  // after the last "::"; if demangling fails the raw name is used.
  std::unique_ptr<char, void (*)(void*)> nome(abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &estado),
                                              std::free);
  std::string classe = estado == 0 && nome ? nome.get() : typeid(*this).name();
  if (const auto p = classe.rfind("::"); p != std::string::npos) classe.erase(0, p + 2);
  owner_->DoException("Método: " + metodo + " \r\nnão implementado para o TEF: " + classe);
}

void TKrvTEFAPIComumClass::VerificarIdentificadorVendaInformado() {
  if (Trim(owner_->RespostasTEF().IdentificadorTransacao()).empty())
    owner_->DoException("IdentificadorVenda não pode ser vazio");
}

// The base has no answer to interpret, so it leaves a cleared, failed response;
// TratarRespostaOperacao then stores nothing and only raises the event.
void TKrvTEFAPIComumClass::InterpretarDadosDaTransacao() {
  TKrvTEFResp& r = owner_->UltimaRespostaTEF();
  r.Clear();
  r.TextoEspecialOperador = "TKrvTEFAPI.InterpretarDadosDaTransacao não implementado.";
  r.Sucesso = false;
}

void TKrvTEFAPIComumClass::LerRespostasPendentes(TKrvTEFAPIRespostas& respostas) {
  respostas.CarregarRespostasDoDiretorioTrabalho();
}

void TKrvTEFAPIComumClass::Inicializar() {
  // If this throws, Inicializado stays as it was and the component goes on refusing operations.
  Autenticar();
  Inicializado = true;
}

// Ends an operation: interprets the answer, labels it by operation, stores it if approved,
// confirms it if that is automatic, and only then tells the program. The program's event therefore
// sees a response whose file name and settled mark are up to date.
void TKrvTEFAPIComumClass::TratarRespostaOperacao() {
  InterpretarDadosDaTransacao();
  TKrvTEFResp& r = owner_->UltimaRespostaTEF();
  // Read from OperacaoEmAndamento, so this must run before RegistrarFimOperacao resets it. The
  // label decides later treatment: PodeApagar and the start-up clean-up treat "CRT" differently
  // from the others.
  const std::string header = OperacaoEmAndamento == TKrvTEFAPIMetodo::tefmtdPagamento      ? "CRT"
                             : OperacaoEmAndamento == TKrvTEFAPIMetodo::tefmtdCancelamento ? "CNC"
                                                                                            : "ADM";
  r.SetHeader(header);
  // The label goes into the content too, since the content is what the file holds.
  r.Conteudo.GravaInformacao(899, 100, header);
  if (!r.ArqBackup().empty()) owner_->RespostasTEF().GravarRespostaTEF(r);
  if (r.Sucesso) {
    auto& store = owner_->RespostasTEF();
    const int antes = store.Count();
    const int indice = store.AdicionarRespostaTEF(r);
    // A count that did not grow means the transaction was already listed; it is then neither
    // confirmed again nor given another file.
    if (store.Count() > antes) {
      // The last response takes the stored copy's file name, which is how FinalizarTransacao knows
      // the two are the same transaction.
      r.SetArqBackup(store.GetItem(indice).ArqBackup());
      PontoTef("arquivo");
      if (r.Sucesso && owner_->ConfirmarTransacaoAutomaticamente && r.Confirmar)
        owner_->FinalizarTransacao(TKrvTEFStatusTransacao::tefstsSucessoAutomatico);
    }
  }
  // Raised for refused operations as well, so the handler must look at Sucesso.
  if (owner_->QuandoFinalizarOperacao) {
    owner_->GravarLog("  QuandoFinalizarOperacao");
    owner_->QuandoFinalizarOperacao(r);
  }
}

void TKrvTEFAPIComumClass::FinalizarTransacao(const std::string&, const std::string&, const std::string&,
                                              TKrvTEFStatusTransacao) {
  // The message says "FecharOperacao" and not the method's name; the next one likewise says
  // "ResolverOperacaoPendente".
  NaoImplementado("FecharOperacao");
}
void TKrvTEFAPIComumClass::ResolverTransacaoPendente(TKrvTEFStatusTransacao) {
  NaoImplementado("ResolverOperacaoPendente");
}
void TKrvTEFAPIComumClass::AbortarTransacaoEmAndamento() { NaoImplementado("AbortarTransacaoEmAndamento"); }
void TKrvTEFAPIComumClass::ExibirMensagemPinPad(const std::string&) { NaoImplementado("ExibirMensagemPinPad"); }
std::string TKrvTEFAPIComumClass::ObterDadoPinPad(TKrvTEFAPIDadoPinPad, int, uint16_t, uint16_t) {
  NaoImplementado("ObterDadoPinPad");
  return {};
}
int TKrvTEFAPIComumClass::MenuPinPad(const std::string&, const std::vector<std::string>&, int) {
  NaoImplementado("MenuPinPad");
  return -1;
}
uint8_t TKrvTEFAPIComumClass::VerificarPresencaPinPad() {
  NaoImplementado("VerificarPresencaPinPad");
  return 0;
}
void TKrvTEFAPIComumClass::ObterListaImagensPinPad(std::vector<std::string>&) { NaoImplementado("ObterListaImagensPinPad"); }
// Unlike its neighbours this has a usable answer, 150 by 150, and does not raise an error when a
// provider does not override it.
void TKrvTEFAPIComumClass::ObterDimensoesVisorPinPad(uint16_t& largura, uint16_t& altura) {
  largura = 150;
  altura = 150;
}
void TKrvTEFAPIComumClass::ExibirImagemPinPad(const std::string&) { NaoImplementado("ExibirImagemPinPad"); }
void TKrvTEFAPIComumClass::ApagarImagemPinPad(const std::string&) { NaoImplementado("ApagarImagemPinPad"); }
void TKrvTEFAPIComumClass::CarregarImagemPinPad(const std::string&, std::istream&, TKrvTEFAPIImagemPinPad) {
  NaoImplementado("CarregarImagemPinPad");
}
std::string TKrvTEFAPIComumClass::VersaoAPI() {
  NaoImplementado("VersaoAPI");
  return {};
}

// The operation is reset on both paths. TratarRespostaOperacao can throw from the confirmation or
// from the program's event, and without the reset the provider would seem busy with an operation
// that has ended.
void TKrvTEFAPIClass::RegistrarFimOperacao() {
  try {
    TratarRespostaOperacao();
  } catch (...) {
    OperacaoEmAndamento = TKrvTEFAPIMetodo::tefmtdNenhuma;
    throw;
  }
  OperacaoEmAndamento = TKrvTEFAPIMetodo::tefmtdNenhuma;
}

// ---- component

TKrvTEFAPIComum::TKrvTEFAPIComum() {
  // A base provider is in place from the start, so provider_ can be called without a null test. It
  // must exist before RenovarRespostas, which asks it for the response factory.
  provider_ = std::make_unique<TKrvTEFAPIComumClass>(this);
  RenovarRespostas();
}

TKrvTEFAPIComum::~TKrvTEFAPIComum() = default;

std::string TKrvTEFAPIComum::DiretorioTrabalho() const {
  return diretorioTrabalho_.empty() ? core::DataFolder() + "/tef/" : diretorioTrabalho_;
}

// Settings are fixed while the TEF is initialised, because the store receives its directory and
// flags when it is built and Inicializar builds it. A change made before Inicializar is picked up
// there.
void TKrvTEFAPIComum::VerificarAlteracao(const char* nome) {
  if (Inicializado()) DoException(std::string(nome) + " não pode ser modificado após TEF Inicializado");
}

void TKrvTEFAPIComum::SetDiretorioTrabalho(const std::string& v) {
  // Compared in the stored form, with the final slash, so setting "/x/tef" over "/x/tef/" is no
  // change and is accepted even after initialisation. The setters below likewise ignore an equal
  // value before they check the state.
  const std::string d = ComBarra(v);
  if (d == diretorioTrabalho_) return;
  VerificarAlteracao("DiretorioTrabalho");
  diretorioTrabalho_ = d;
}
void TKrvTEFAPIComum::SetGravarRespostas(bool v) {
  if (v == gravarRespostas_) return;
  VerificarAlteracao("GravarRespostas");
  gravarRespostas_ = v;
}
void TKrvTEFAPIComum::SetLimparRespostasQuandoNovoIdentificador(bool v) {
  if (v == limparRespostas_) return;
  VerificarAlteracao("LimparRespostasQuandoNovoIdentificador");
  limparRespostas_ = v;
}
void TKrvTEFAPIComum::SetTratamentoTransacaoPendente(TKrvTEFTratamentoTransacaoPendente v) {
  if (v == tratPendente_) return;
  VerificarAlteracao("TratamentoTransacaoPendente");
  tratPendente_ = v;
}
void TKrvTEFAPIComum::SetTratamentoTransacaoInicializacao(TKrvTEFTratamentoTransacaoInicializacao v) {
  if (v == tratInicializacao_) return;
  VerificarAlteracao("TratamentoTransacaoInicalizacao");
  tratInicializacao_ = v;
}

// The new store starts with an empty list and no identifier, and the last response is replaced
// with it so that it does not describe a transaction of the old store.
void TKrvTEFAPIComum::RenovarRespostas() {
  respostas_ = std::make_unique<TKrvTEFAPIRespostas>(provider_->FabricaResposta(), diretorioTrabalho_,
                                                     gravarRespostas_, limparRespostas_);
  RenovarUltimaResposta();
}

void TKrvTEFAPIComum::RenovarUltimaResposta() { ultima_ = provider_->FabricaResposta()(); }

// The program's handler gets the line first and can keep it out of the file by setting tratado.
// The lock covers only the file, so the handler may run on several threads at once. A log that
// cannot be opened loses the line without stopping the operation.
void TKrvTEFAPIComum::GravarLog(const std::string& linha) {
  bool tratado = false;
  if (QuandoGravarLog) QuandoGravarLog(linha, tratado);
  if (tratado || ArqLOG.empty()) return;
  std::lock_guard<std::mutex> trava(log_);
  if (FILE* f = std::fopen(ArqLOG.c_str(), "ab")) {
    const std::string l = Agora("dd/mm/yy hh:nn:ss:zzz") + " - " + core::Utf8ParaCp1252(linha) + "\r\n";
    std::fwrite(l.data(), 1, l.size(), f);
    std::fclose(f);
  }
}

// A blank message means no error and simply returns; otherwise the text is logged before the
// throw, so the log has it even if the caller swallows the exception.
void TKrvTEFAPIComum::DoException(const std::string& msg) {
  if (Trim(msg).empty()) return;
  GravarLog("EKrvTEFAPIErro: " + msg);
  throw EKrvTEFAPIErro(msg);
}

void TKrvTEFAPIComum::DoExceptionSeTexto(const std::string& msg) { DoException(msg); }

void TKrvTEFAPIComum::VerificarInicializado() {
  if (!Inicializado()) DoException("Componente não está inicializado");
}

void TKrvTEFAPIComum::Inicializar() {
  GravarLog("Inicializar");
  RenovarRespostas();
  // The required handlers are tested before the provider starts, since reading pending
  // transactions can already need them.
  if (!QuandoFinalizarOperacao) DoException("Evento QuandoFinalizarOperacao não foi implementado na sua aplicação");
  if (tratPendente_ == TKrvTEFTratamentoTransacaoPendente::tefpenPerguntar && !QuandoDetectarTransacaoPendente)
    DoException("Evento QuandoDetectarTransacaoPendente não foi implementado na sua aplicação");
  // A bare file name goes to the data folder; one with a slash is used as given.
  if (!ArqLOG.empty() && ArqLOG.find('/') == std::string::npos) ArqLOG = core::DataFolder() + "/" + ArqLOG;
  // While this is set, settling a transaction uses the start-up statuses: tefstsSucessoManual in
  // place of tefstsSucessoAutomatico, and tefstsErroEnergia in place of tefstsErroDiverso. The
  // catch clears it, so a failed start does not affect later operations.
  inicializando_ = true;
  try {
    provider_->Inicializar();
    // Three outcomes: undo or cancel what the directory holds, load it and settle the pending
    // ones, or, for the remaining settings, load it and leave it untouched.
    if (tratInicializacao_ == TKrvTEFTratamentoTransacaoInicializacao::tefopiCancelarOuEstornar) {
      CancelarOuEstornarTransacoesDiretorioTrabalho();
    } else {
      provider_->LerRespostasPendentes(*respostas_);
      if (tratInicializacao_ == TKrvTEFTratamentoTransacaoInicializacao::tefopiProcessarPendentes)
        VerificarTransacoesPendentes();
    }
  } catch (...) {
    inicializando_ = false;
    throw;
  }
  inicializando_ = false;
}

void TKrvTEFAPIComum::DesInicializar() {
  GravarLog("DesInicializar");
  RenovarRespostas();
  provider_->DesInicializar();
}

// Brackets a provider call with its start and end, so that the answer is interpreted and the event
// raised whether the call returns true, false or throws. The result is only what the provider
// returned; the details are in the last response.
bool TKrvTEFAPIComum::ExecutarOperacao(TKrvTEFAPIMetodo metodo, const std::function<bool()>& operacao) {
  provider_->RegistrarInicioOperacao(metodo);
  bool ok = false;
  try {
    ok = operacao();
  } catch (...) {
    // The end-of-operation processing runs all the same; the provider's error goes on to the caller.
    try {
      // A second error here is dropped on purpose, so that the throw below passes on the first
      // one, which is the cause.
      provider_->RegistrarFimOperacao();
    } catch (...) {
    }
    throw;
  }
  provider_->RegistrarFimOperacao();
  return ok;
}

bool TKrvTEFAPIComum::EfetuarPagamento(const std::string& identificador, double valor,
                                       TKrvTEFModalidadePagamento modalidade, TKrvTEFTiposCartao cartoes,
                                       TKrvTEFModalidadeFinanciamento financiamento, uint8_t parcelas,
                                       double dataPreDatado, const std::string& dadosAdicionais) {
  std::string log = "EfetuarPagamento( " + identificador + ", " + core::FormatFloat("#,##0.00", valor) + ", " +
                    NomeModalidadePagamento(modalidade) + ", " + NomeModalidadeFinanciamento(financiamento) + ", " +
                    NomesCartoes(cartoes);
  if (parcelas != 0) log += ", " + std::to_string(parcelas);
  if (dataPreDatado != 0) log += ", " + core::FormatDateTimeBR("dd/mm/yyyy", core::DoubleToDateTime(dataPreDatado));
  if (!dadosAdicionais.empty()) log += ", " + dadosAdicionais;
  GravarLog(log + " )");
  // The call is logged before this check, so a refused attempt also shows in the log.
  VerificarInicializado();
  // Must come before the operation: a new identifier clears the previous sale's responses, and
  // done afterwards it would clear the answer just stored.
  respostas_->SetIdentificadorTransacao(identificador);
  return ExecutarOperacao(TKrvTEFAPIMetodo::tefmtdPagamento,
                          [&] {
                            return provider_->EfetuarPagamento(valor, modalidade, cartoes, financiamento, parcelas,
                                                               dataPreDatado, dadosAdicionais);
                          });
}

bool TKrvTEFAPIComum::EfetuarAdministrativa(TKrvTEFOperacao op, const std::string& identificador) {
  GravarLog(std::string("EfetuarAdministrativa( ") + NomeOperacao(op) + ", " + identificador + " )");
  VerificarInicializado();
  respostas_->SetIdentificadorTransacao(identificador);
  return ExecutarOperacao(TKrvTEFAPIMetodo::tefmtdAdministrativa,
                          [&] { return provider_->EfetuarAdministrativa(op); });
}

bool TKrvTEFAPIComum::EfetuarAdministrativa(const std::string& op, const std::string& identificador) {
  GravarLog("EfetuarAdministrativa( " + op + ", " + identificador + " )");
  VerificarInicializado();
  respostas_->SetIdentificadorTransacao(identificador);
  return ExecutarOperacao(TKrvTEFAPIMetodo::tefmtdAdministrativa,
                          [&] { return provider_->EfetuarAdministrativa(op); });
}

// Leaves the store's identifier alone, unlike the payment. Setting one could clear the list, and
// CancelarOuEstornarTransacoesDiretorioTrabalho calls this while it walks that list by index.
bool TKrvTEFAPIComum::CancelarTransacao(const std::string& nsu, const std::string& codAut, double dataHora,
                                        double valor, const std::string& codFinalizacao, const std::string& rede) {
  GravarLog("CancelarTransacao( " + nsu + ", " + codAut + ", " +
            core::FormatDateTimeBR("dd/mm/yyyy hh:nn:ss", core::DoubleToDateTime(dataHora)) + ", " +
            core::FormatFloat("#,##0.00", valor) + ", " + codFinalizacao + ", " + rede + " )");
  VerificarInicializado();
  return ExecutarOperacao(TKrvTEFAPIMetodo::tefmtdCancelamento,
                          [&] {
                            return provider_->CancelarTransacao(nsu, codAut, dataHora, valor, codFinalizacao, rede);
                          });
}

// Confirms or undoes one transaction. A transaction not in the store is still sent to the
// provider, but then no file is marked and QuandoFinalizarTransacao is not raised.
void TKrvTEFAPIComum::FinalizarTransacao(const std::string& rede, const std::string& nsu, const std::string& fin,
                                         TKrvTEFStatusTransacao status) {
  GravarLog("    FinalizarTransacao( " + rede + ", " + nsu + ", " + fin + ", " + NomeStatusTransacao(status) + " )");
  VerificarInicializado();
  int i = respostas_->AcharTransacao(rede, nsu, fin);
  TKrvTEFResp* guardada = i >= 0 ? &respostas_->GetItem(i) : nullptr;
  // The decision reaches the disk before the library hears it, so a restart resends it unasked.
  std::optional<TKrvTEFStatusTransacao> antes;
  if (guardada) {
    // The earlier decision is kept because, if the library answers "already settled", it alone
    // tells whether that settlement was the one wanted now.
    antes = DecisaoGravada(*guardada);
    // An equal decision is already on disk and is not rewritten; an empty `antes` differs from
    // every status, so a first decision is written.
    if (antes != status) {
      GravarDecisao(*guardada, status);
      respostas_->GravarRespostaTEF(*guardada);
    }
  }
  PontoTef("decisao");
  try {
    provider_->FinalizarTransacao(rede, nsu, fin, status);
  } catch (const EKrvTEFErro& e) {
    // Any other library error leaves here with the response still unsettled and the decision on
    // disk, which is what the next attempt reads.
    if (!JaResolvidaComAMesmaDecisao(e, guardada, antes, status, *respostas_)) throw;
    GravarLog("    transação já resolvida no autorizador");
  }
  PontoTef("confirmada");
  if (guardada) {
    // An undone transaction leaves no payment to record, so it counts as registered and its file
    // may be cleared. The mark is set before the next call so that one write saves both marks.
    if (Estorno(status)) MarcarRespostaRegistrada(*guardada);
    respostas_->AtualizarTransacaoComTerceiraPerna(guardada);
    // The last response is a separate copy, so it is brought in line here; otherwise the program
    // would still see the transaction as pending in it.
    if (guardada->ArqBackup() == ultima_->ArqBackup() || (ultima_->NSU == guardada->NSU && ultima_->Rede == guardada->Rede)) {
      ultima_->SetCNFEnviado(true);
      if (Estorno(status)) MarcarRespostaRegistrada(*ultima_);
    }
    if (QuandoFinalizarTransacao) {
      GravarLog("      QuandoFinalizarTransacao");
      QuandoFinalizarTransacao(*guardada, status);
    }
  }
}

void TKrvTEFAPIComum::FinalizarTransacao(TKrvTEFStatusTransacao status) {
  GravarLog(std::string("  FinalizarTransacao( ") + NomeStatusTransacao(status) + " )");
  FinalizarTransacao(ultima_->Rede, ultima_->NSU, ultima_->Finalizacao, status);
}

void TKrvTEFAPIComum::VerificarTransacoesPendentes() {
  GravarLog("VerificarTransacoesPendentes: " + std::to_string(respostas_->Count()));
  for (int i = 0; i < respostas_->Count(); ++i) {
    TKrvTEFResp& r = respostas_->GetItem(i);
    // ProcessarTransacaoPendente and ResolverTransacaoPendente act on the last response, so it is
    // set to this one first. It is set for settled ones too, so after the loop it holds the last
    // response in the list.
    ultima_->Assign(r);
    if (!r.Confirmar || r.CNFEnviado()) continue;
    ProcessarTransacaoPendente("Transação Pendente.\r\nRede: " + r.Rede + "\r\nNSU: " + r.NSU);
  }
}

// Settles the transaction in the last response by the configured treatment. Asking leaves it
// pending: the program decides in its handler. Otherwise it is confirmed or undone at once, with
// the status that fits start-up or normal running.
void TKrvTEFAPIComum::ProcessarTransacaoPendente(const std::string& msg) {
  GravarLog("ProcessarTransacaoPendente( " + msg + " )");
  if (tratPendente_ == TKrvTEFTratamentoTransacaoPendente::tefpenPerguntar) {
    GravarLog("  QuandoDetectarTransacaoPendente");
    if (QuandoDetectarTransacaoPendente) QuandoDetectarTransacaoPendente(*ultima_, msg);
    return;
  }
  using S = TKrvTEFStatusTransacao;
  if (tratPendente_ == TKrvTEFTratamentoTransacaoPendente::tefpenConfirmar)
    ResolverTransacaoPendente(inicializando_ ? S::tefstsSucessoManual : S::tefstsSucessoAutomatico);
  else
    ResolverTransacaoPendente(inicializando_ ? S::tefstsErroEnergia : S::tefstsErroDiverso);
}

void TKrvTEFAPIComum::ResolverTransacaoPendente(TKrvTEFStatusTransacao status) {
  GravarLog(std::string("ResolverOperacaoPendente( ") + NomeStatusTransacao(status) + " )");
  // A transaction the library reported by itself is known by its own network and NSU; the last response
  // may then be another operation (the sale's previous payment), whose stored copy is left alone.
  std::string rede = ultima_->Rede, nsu = ultima_->NSU;
  // The two names are handed over for the provider to fill in. When it reports one itself, the
  // finalisation code of the last response is left out of the search, since it may belong to
  // another operation.
  const bool daBiblioteca = provider_->PendenteInformada(rede, nsu);
  // Without an NSU there is nothing to search by; the pending transaction is then resolved in the
  // library alone and no stored decision is written.
  int i = Trim(nsu).empty() ? -1 : respostas_->AcharTransacao(rede, nsu, daBiblioteca ? std::string() : ultima_->Finalizacao);
  TKrvTEFResp* guardada = i >= 0 ? &respostas_->GetItem(i) : nullptr;
  std::optional<TKrvTEFStatusTransacao> antes;
  if (guardada) {
    antes = DecisaoGravada(*guardada);
    GravarDecisao(*guardada, status);
    respostas_->GravarRespostaTEF(*guardada);
  }
  PontoTef("decisao");
  try {
    provider_->ResolverTransacaoPendente(status);
  } catch (const EKrvTEFErro& e) {
    if (!JaResolvidaComAMesmaDecisao(e, guardada, antes, status, *respostas_)) throw;
    GravarLog("    transação já resolvida no autorizador");
  }
  // The last response is the stored one if it shares its file or its NSU and network. Only then
  // does it take the registered mark: an earlier payment that happens to be the last response must
  // stay unregistered until the program records it.
  const bool ultimaEhAGuardada =
      guardada && (guardada->ArqBackup() == ultima_->ArqBackup() || (guardada->NSU == ultima_->NSU && guardada->Rede == ultima_->Rede));
  if (ultimaEhAGuardada && Estorno(status)) MarcarRespostaRegistrada(*ultima_);
  ultima_->SetCNFEnviado(true);
  // Its file, when it still has one, is rewritten from the stored copy, which keeps the marks written since
  // (a name the store has given up may by now hold another response).
  for (int k = 0; k < respostas_->Count(); ++k) {
    TKrvTEFResp& r = respostas_->GetItem(k);
    // All three must agree: file name, NSU and network. The stored transaction itself is skipped,
    // as it is marked just below.
    if (&r != guardada && !ultima_->ArqBackup().empty() && r.ArqBackup() == ultima_->ArqBackup() &&
        r.NSU == ultima_->NSU && r.Rede == ultima_->Rede)
      respostas_->AtualizarTransacaoComTerceiraPerna(&r);
  }
  if (guardada) {
    // Marked before the write, as in FinalizarTransacao, so the file gets both marks together.
    if (Estorno(status)) MarcarRespostaRegistrada(*guardada);
    respostas_->AtualizarTransacaoComTerceiraPerna(guardada);
  }
  if (QuandoFinalizarTransacao) {
    GravarLog("      QuandoFinalizarTransacao");
    QuandoFinalizarTransacao(*ultima_, status);
  }
}

void TKrvTEFAPIComum::ConfirmarTransacoesPendentes() {
  GravarLog("ConfirmarTransacoesPendentes");
  // Also used at start-up, where a confirmation is reported as manual, not automatic.
  FinalizarTransacoesPendentes(inicializando_ ? TKrvTEFStatusTransacao::tefstsSucessoManual
                                              : TKrvTEFStatusTransacao::tefstsSucessoAutomatico);
}

void TKrvTEFAPIComum::EstornarTransacoesPendentes() {
  GravarLog("EstornarTransacoesPendentes");
  FinalizarTransacoesPendentes(inicializando_ ? TKrvTEFStatusTransacao::tefstsErroEnergia
                                              : TKrvTEFStatusTransacao::tefstsErroDiverso);
}

// Settles in list order what still needs confirmation, then closes the sale. An error from the
// provider stops the loop, so the rest stay pending and the sale is not closed.
void TKrvTEFAPIComum::FinalizarTransacoesPendentes(TKrvTEFStatusTransacao status) {
  GravarLog(std::string("FinalizarTransacoesPendentes( ") + NomeStatusTransacao(status) + " )");
  for (int i = 0; i < respostas_->Count(); ++i) {
    TKrvTEFResp& r = respostas_->GetItem(i);
    if (r.Confirmar && !r.CNFEnviado()) {
      // The given status is only the default: LerDecisao replaces it when the file holds a valid
      // decision.
      TKrvTEFStatusTransacao s = status;
      // Fault mended (card charged against the operator's choice): a reversal decided before the library failed
      // would be turned into a confirmation here; a decision already on disk stands.
      LerDecisao(r, s);
      FinalizarTransacao(r.Rede, r.NSU, r.Finalizacao, s);
    }
  }
  FinalizarVenda();
}

void TKrvTEFAPIComum::FinalizarVenda() {
  // With nothing in the store there is no sale to close, so the provider is not called.
  if (respostas_->Count() == 0) return;
  GravarLog("FinalizarVenda");
  provider_->FinalizarVenda();
}

// Leaves no loaded transaction standing, in two passes. With a settled payment, a pending payment
// and a pending "ADM" loaded, the first pass confirms the "ADM", undoes the pending payment and
// deletes both; the second cancels the settled payment, which can no longer be undone by a status,
// and deletes it.
void TKrvTEFAPIComum::CancelarOuEstornarTransacoesDiretorioTrabalho() {
  GravarLog("CancelarOuEstornarTransacoesDiretorioTrabalho( " + DiretorioTrabalho() + " )");
  provider_->LerRespostasPendentes(*respostas_);
  // Backwards, because each deletion moves the later entries down by one.
  for (int i = respostas_->Count() - 1; i >= 0; --i) {
    TKrvTEFResp& r = respostas_->GetItem(i);
    if (r.Header() == "CRT" && r.CNFEnviado()) continue;
    if (r.Confirmar && !r.CNFEnviado()) {
      using S = TKrvTEFStatusTransacao;
      // Only payments are undone; a cancellation or administrative operation is confirmed. A
      // payment gets tefstsErroEnergia during start-up and tefstsErroDiverso otherwise.
      S s = r.Header() != "CRT" ? S::tefstsSucessoManual : inicializando_ ? S::tefstsErroEnergia : S::tefstsErroDiverso;
      FinalizarTransacao(r.Rede, r.NSU, r.Finalizacao, s);
    }
    respostas_->ApagarRespostaTEF(i);
  }
  for (int i = respostas_->Count() - 1; i >= 0; --i) {
    TKrvTEFResp& r = respostas_->GetItem(i);
    // The cancellation is an operation of its own and may add its answer to the store; that goes
    // to the end of the list, so index `i` still means this payment when it is deleted below.
    CancelarTransacao(r.NSU, r.CodigoAutorizacaoTransacao, r.DataHoraTransacaoLocal, r.ValorTotal, r.Finalizacao,
                      r.Rede);
    respostas_->ApagarRespostaTEF(i);
  }
  FinalizarVenda();
}

void TKrvTEFAPIComum::AbortarTransacaoEmAndamento() {
  GravarLog("AbortarTransacaoEmAndamento");
  provider_->AbortarTransacaoEmAndamento();
}
void TKrvTEFAPIComum::LimparRespostasTEF() {
  GravarLog("LimparRespostasTEF");
  respostas_->LimparRespostasTEF();
}
void TKrvTEFAPIComum::CarregarRespostasDoDiretorioTrabalho() {
  GravarLog("CarregarRespostasDoDiretorioTrabalho");
  respostas_->CarregarRespostasDoDiretorioTrabalho();
}
// Unlike the method above, this goes through the provider, whose base version just loads the work
// directory.
void TKrvTEFAPIComum::CarregarRespostasPendentes() {
  GravarLog("CarregarRespostasPendentes");
  provider_->LerRespostasPendentes(*respostas_);
}

// ---- TKrvTEFAPI

TKrvTEFAPI::TKrvTEFAPI() = default;
// An exception leaving a destructor would end the program, so errors of the provider's shutdown
// are dropped here.
TKrvTEFAPI::~TKrvTEFAPI() {
  try {
    if (Inicializado()) provider_->DesInicializar();
  } catch (...) {
  }
}

void TKrvTEFAPI::SetModelo(TKrvTEFAPITipo v) {
  if (v == modelo_) return;
  const char* nome = "tefApiNenhum";
  switch (v) {
    case TKrvTEFAPITipo::tefApiNenhum: nome = "tefApiNenhum"; break;
    case TKrvTEFAPITipo::tefApiPayGoWeb: nome = "tefApiPayGoWeb"; break;
  }
  GravarLog(std::string("SetModelo( ") + nome + " )");
  // Must precede the reset below: if the TEF is initialised this throws, and the present provider
  // stays in place.
  VerificarAlteracao("Modelo");
  provider_.reset();
  if (v == TKrvTEFAPITipo::tefApiPayGoWeb)
    provider_ = std::make_unique<TKrvTEFAPIClassPayGoWeb>(this);
  else
    provider_ = std::make_unique<TKrvTEFAPIClass>(this);
  modelo_ = v;
  // The stored responses go with the old provider.
  if (respostas_) respostas_->LimparRespostasTEF();
  // Comes after the provider is changed, because the new store and last response take their type
  // from the new provider's factory.
  RenovarRespostas();
}

void TKrvTEFAPI::Inicializar() {
  TKrvTEFAPIComum::Inicializar();
  if (!QuandoExibirMensagem) DoException("Evento QuandoExibirMensagem não foi implementado na sua aplicação");
  if (!QuandoPerguntarMenu) DoException("Evento QuandoPerguntarMenu não foi implementado na sua aplicação");
  if (!QuandoPerguntarCampo) DoException("Evento QuandoPerguntarCampo não foi implementado na sua aplicação");
  // The QR code has a fallback where the other events are required: with no handler to show it on
  // screen, it goes to the PIN pad.
  if (!QuandoExibirQRCode) ExibicaoQRCode = TKrvTEFAPIExibicaoQRCode::qrapiExibirPinPad;
}

void TKrvTEFAPI::ExibirMensagemPinPad(const std::string& msg) {
  GravarLog("ExibirMensagemPinPad( " + msg + " )");
  provider_->ExibirMensagemPinPad(msg);
}

// This and the PIN pad calls around it log and pass on to the provider without checking for
// initialisation; a provider without the function answers with the error of NaoImplementado.
std::string TKrvTEFAPI::ObterDadoPinPad(TKrvTEFAPIDadoPinPad tipoDado, int timeOut, uint16_t minLen, uint16_t maxLen) {
  GravarLog("ObterDadoPinPad( " + std::to_string(static_cast<int>(tipoDado)) + ", " + std::to_string(timeOut) + ", " +
            std::to_string(minLen) + ", " + std::to_string(maxLen) + " )");
  return provider_->ObterDadoPinPad(tipoDado, timeOut, minLen, maxLen);
}

// The log gets the number of options, not their texts.
int TKrvTEFAPI::MenuPinPad(const std::string& titulo, const std::vector<std::string>& opcoes, int timeOut) {
  GravarLog("MenuPinPad( " + titulo + ", " + std::to_string(opcoes.size()) + ", " + std::to_string(timeOut) + " )");
  return provider_->MenuPinPad(titulo, opcoes, timeOut);
}

uint8_t TKrvTEFAPI::VerificarPresencaPinPad() {
  GravarLog("VerificarPresencaPinPad");
  return provider_->VerificarPresencaPinPad();
}

void TKrvTEFAPI::ObterListaImagensPinPad(std::vector<std::string>& lista) {
  GravarLog("ObterListaImagensPinPad");
  provider_->ObterListaImagensPinPad(lista);
}

void TKrvTEFAPI::ObterDimensoesVisorPinPad(uint16_t& largura, uint16_t& altura) {
  GravarLog("ObterDimensoesVisorPinPad");
  provider_->ObterDimensoesVisorPinPad(largura, altura);
}

void TKrvTEFAPI::ExibirImagemPinPad(const std::string& nomeImagem) {
  GravarLog("ExibirImagemPinPad( " + nomeImagem + " )");
  provider_->ExibirImagemPinPad(nomeImagem);
}

void TKrvTEFAPI::ApagarImagemPinPad(const std::string& nomeImagem) {
  GravarLog("ApagarImagemPinPad( " + nomeImagem + " )");
  provider_->ApagarImagemPinPad(nomeImagem);
}

void TKrvTEFAPI::CarregarImagemPinPad(const std::string& nomeImagem, std::istream& imagem, TKrvTEFAPIImagemPinPad tipo) {
  GravarLog("CarregarImagemPinPad( " + nomeImagem + " )");
  provider_->CarregarImagemPinPad(nomeImagem, imagem, tipo);
}

void TKrvTEFAPI::CarregarImagemPinPad(const std::string& nomeImagem, const std::string& arquivo) {
  GravarLog("CarregarImagemPinPad( " + nomeImagem + ", " + arquivo + " )");
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) DoException("Arquivo " + arquivo + " não encontrado");
  // The type comes from the last four characters in lower case: "LOGO.PNG" gives ".png" and is
  // sent as PNG, while another ending, such as ".bmp", is sent as JPG. The content is not
  // examined.
  const std::string ext = LowerAscii(arquivo.size() >= 4 ? arquivo.substr(arquivo.size() - 4) : arquivo);
  provider_->CarregarImagemPinPad(nomeImagem, in,
                                  ext == ".png" ? TKrvTEFAPIImagemPinPad::imgPNG : TKrvTEFAPIImagemPinPad::imgJPG);
}

void TKrvTEFAPI::ExibirQRCodePinPad(const std::string& dadosQRCode, const std::string& nomeImg, int tamanho) {
  GravarLog("ExibirQRCodePinPad( " + dadosQRCode + ", " + nomeImg + ", " + std::to_string(tamanho) + " )");
  // The code drawn as a square picture of that side, loaded into the PIN pad under its name, then shown.
  const QImage qr = kv::printing::QrCodeSemMargem(dadosQRCode, tamanho > 0 ? tamanho : 150);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The null test comes first so that save is not tried on an empty picture.
  if (qr.isNull() || !qr.save(&buffer, "PNG")) DoException("Não foi possível gerar o QR Code para o PIN-pad");
  // The size is passed explicitly because PNG data contains zero bytes, at which a plain C string
  // would end.
  std::istringstream in(std::string(png.constData(), static_cast<size_t>(png.size())));
  provider_->CarregarImagemPinPad(nomeImg, in, TKrvTEFAPIImagemPinPad::imgPNG);
  provider_->ExibirImagemPinPad(nomeImg);
}

std::string TKrvTEFAPI::VersaoAPI() {
  GravarLog("VersaoAPI");
  return provider_->VersaoAPI();
}

}  // namespace kv::payment
