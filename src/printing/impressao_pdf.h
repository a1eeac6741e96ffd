// The print service: one process-wide object that prepares the main or the second printer from the
// settings for each job, turns a document's page into an 80 mm PDF, sends a PDF to a CUPS queue, and
// makes the pictures that receipts embed (company logo, black-and-white QR code). Every receipt and
// report is printed either as tag text on a receipt printer ("tipo_impressao" "0") or as a PDF page
// on a system printer (any other value).
//
// Invariants:
// - Every failure of `ConfigurarImpressao` reaches the caller as "Não foi possível configurar a
//   impressora: " + the first message.
// - With no printer stored, the first printer listed is stored and used for this very job; with none
//   listed, `ConfigurarImpressao` raises ESemImpressora (its own kind, with the wrapped text).
// - CUPS's own texts never reach the operator: a failed job says "Não foi possível imprimir em <fila>."
//   and carries CUPS's text as the failure's cause.
// - A PDF page is 227 points wide (80 mm) and as tall as the page in proportion; no PDF page is longer
//   than 3276.7 mm (the longest user paper a printer takes): a longer document goes on further pages,
//   split between rows, since one page past that length would come out shrunk to fit the paper.
// - The paper asked of the queue is 80 mm wide and the page's own length, not a fixed 3276.7 mm user
//   paper: CUPS fits the document to the media of the job, so a 3.3 m media would print the receipt
//   scaled up or feed metres of blank roll after it. A queue whose media list has no custom sizes (an
//   office printer) would refuse that media or fall back to its default and scale the column to it: it
//   gets A4 sheets carrying the 80 mm column at its size.
// - Sending (the receipt printer's `Imprimir` or a CUPS job) happens with `MutexEnvio` held, so one
//   job at a time reaches the printers whatever thread asks.
#pragma once

#include <QDateTime>
#include <QImage>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/classe_empresa.h"
#include "printing/krv_pos_types.h"
#include "printing/pagina_impressao.h"
#include "printing/texto_colunas.h"

namespace kv::db {
class Connection;
}

namespace kv::printing {

class TKrvPosPrinter;
class TKrvDevice;

// A print failure: the operator's message, and the system's own text behind it (CUPS's, in English)
// for the log only.
class EImpressao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  EImpressao(const std::string& mensagem, std::string causa) : std::runtime_error(mensagem), causa_(std::move(causa)) {}
  const std::string& Causa() const { return causa_; }

 private:
  std::string causa_;
};

// A job CUPS refused: the operator reads "Não foi possível imprimir em <fila>."; CUPS's text is the cause.
EImpressao FalhaImpressaoCups(const std::string& fila, const std::string& textoCups);

// No printer of the kind the settings ask for exists on this machine (and none is stored); the print
// screens report it as any other failure of the preparation.
class ESemImpressora : public EImpressao {
 public:
  ESemImpressora() : EImpressao("Nenhuma impressora foi encontrada.") {}
  explicit ESemImpressora(const std::string& mensagem) : EImpressao(mensagem) {}
};

// The longest page the paper allows (the 32767 tenths of a millimetre of a user paper).
constexpr double kComprimentoMaximoMm = 3276.7;
// The maker's web address that ends every page and every tag text.
extern const char* const kRodapeImpressao;

// The system's printers: the CUPS destinations and the receipt-printer ports, a PDF job on a queue.
class IImpressorasSistema {
 public:
  virtual ~IImpressorasSistema() = default;
  virtual std::vector<std::string> Impressoras() = 0;
  // USB printers ("USB:...") and every queue as a raw port ("RAW:..."), in that order.
  virtual std::vector<std::string> PortasESCPOS(TKrvDevice& device) = 0;
  // False for a queue whose paper list has no custom sizes (an A4 office printer).
  virtual bool AceitaTamanhoPersonalizado(const std::string& fila) = 0;
  virtual void ImprimirArquivo(const std::string& fila, const std::string& arquivo, const std::string& titulo,
                               const std::string& media) = 0;
};
std::shared_ptr<IImpressorasSistema> ImpressorasCups();

// What a layout reads besides its own rows: company, operator, clock, settings and the printer model.
struct TContextoImpressao {
  kv::db::Connection* Leitura = nullptr;
  nlohmann::ordered_json EmpresaImpressao = nlohmann::ordered_json::object();  // empresa_* print fields
  kv::core::TDadosEmpresa DadosEmpresa;
  std::string Operador;
  QDateTime Agora;
  std::string PastaSistema;  // the data folder, ending with "/"
  bool ImprimirLogo = false;
  TKrvPosPrinterModelo Modelo = TKrvPosPrinterModelo::ppCustomPos;
  // The open company's id, the logged user's id and whether the management reports show that user
  // only own sales and sales without a seller (a partial management permission).
  std::string EmpresaIdpk, UsuarioIdpk;
  bool GerencialParcial = false;
};
// The running program's context: the open company, the logged user, the settings, now.
TContextoImpressao ContextoImpressaoAtual();

// A printable document's page and tag text: what every layout fills once.
class TLayoutImpressao {
 public:
  explicit TLayoutImpressao(TContextoImpressao ctx) : Ctx(std::move(ctx)) {}
  virtual ~TLayoutImpressao() = default;
  TContextoImpressao Ctx;
  TPagina Pagina;
  TMemo MmTexto;
  // The black-and-white QR copies made for this document's tag text; deleted once the document was
  // sent (kept, every printed QR code would leave a picture of its own on the disk for good). The
  // logo's copy is reused by every receipt and stays.
  std::vector<std::string> ArquivosTemporarios;
  std::string Texto() const { return colunas::JuntarMemo(MmTexto); }
  // The layout's own name ("TFrmImpressaoVenda"), under which its failures are logged.
  virtual std::string NomeFrame() const;

 protected:
  // The failure toast ("Não foi possível gerar a impressão..." + CR LF + message) and its log line.
  void ReportarFalha(const std::string& mensagem, const std::exception& e, const std::string& tag) const;
};

enum class TTipoImpressao { dtVendaNfce, dtDocumentos, dtDevolucao, dtRecebimento };
enum class TTipoDocumentos { tcPix, tcCartao, tcCrediario, tcCarne, tcValeCredito };
enum class TOrientacaoDocumento { dtHorz, dtVert };

// One printable document of a print screen's list.
struct TDocumento {
  bool UseDocumento = true;
  TOrientacaoDocumento Orientacao = TOrientacaoDocumento::dtVert;
  TTipoImpressao TipoImpressao = TTipoImpressao::dtVendaNfce;
  std::string Text;
  std::shared_ptr<TLayoutImpressao> Frame;
  QImage Bitmap;
  int Via = 1;
  TTipoDocumentos TipoDocumentos = TTipoDocumentos::tcPix;
  std::string TextoImpressaoESCPOS;
  std::string NomeArquivo;  // the PDF's file name without ".pdf"; the title when empty
  std::string PastaPdf;     // the PDF's folder (ending with "/"); the system folder's "PDF/" when empty
};
using TListaDocumentos = std::vector<std::shared_ptr<TDocumento>>;
// A document around a filled layout (its tag text taken from the layout's memo).
std::shared_ptr<TDocumento> NovoDocumento(std::shared_ptr<TLayoutImpressao> layout, const std::string& titulo,
                                          TTipoImpressao tipo = TTipoImpressao::dtVendaNfce,
                                          TTipoDocumentos tipoDocumentos = TTipoDocumentos::tcPix, int via = 1);

// The pages of a PDF written from a page.
struct TPdfGerado {
  int paginas = 0;
  double comprimentoMm = 0;  // the longest page's length
  bool a4 = false;
};

// The PDF printer the service hands a document to: documents fill the page they were written for
// (no further scaling), links inside them are never followed, and a document prints under its file name.
struct TControlePdf {
  bool AjustarAoPapel = true;
  bool AbrirLinks = false;
  std::function<void(const std::string& caminho, const TPdfGerado& pdf)> Imprimir;
};

class TImpressaoPDF {
 public:
  TImpressaoPDF();
  ~TImpressaoPDF();

  // Makes the PDF printer again (each company load calls it; repeated calls are safe).
  void AlimentarComponentePdf();
  // The PDF printer made by the last AlimentarComponentePdf; null before the first.
  std::shared_ptr<const TControlePdf> ControlePdf() const;

  // Prepares the printer of the next job: "" for the main printer, "_secundaria" for the second one.
  void ConfigurarImpressao(const std::string& ImpressoraSecundaria);
  std::vector<std::string> BuscarImpressoras();
  std::vector<std::string> BuscarImpressorasESCPOS();
  static std::vector<std::string> BuscarModelosImpressora();
  static std::string ExtrairNomeImpressora(const std::string& entrada);
  // The queue chosen by the last ConfigurarImpressao of the PDF path (empty before one).
  std::string FilaAtual() const;
  bool FilaAceitaTamanhoPersonalizado();

  // Writes the page as PDF: 80 mm pages of 227 points, or A4 sheets carrying the 80 mm column.
  static TPdfGerado ControlToPDF(const TPagina* AControl, const std::string& AOutputFileName, bool a4 = false);
  // Sends the PDF file to the current queue (job titled with the file name) and deletes it. Before the
  // first AlimentarComponentePdf (or before a queue was chosen) it raises "Componente de impressão PDF
  // não inicializado.".
  void ImprimirPDFVenda(const std::string& CaminhoPdf, const TPdfGerado& pdf);

  // Pictures for the tag text.
  static std::string LogoEmpresaParaESCPOS(const std::string& url, const std::string& pastaSistema);
  static std::string BmpParaESCPOS(const std::string& Caminho, const std::string& Prefixo);
  static std::string SalvarParaBmpMonocromatico(const QImage& Source, const std::string& pastaSistema);
  // A square picture `NovoTamanho` pixels wide of what `pintar` draws over (0, 0, N, N); a null picture
  // when there is nothing to paint or the size is 0 or less.
  static QImage PegarBitmapPaintBox(const std::function<void(QPainter&, const QRectF&)>& pintar, int NovoTamanho);

  // The receipt printer (the data module's, unless one was given) and the system's printers.
  TKrvPosPrinter& Printer();
  void DefinirPosPrinter(std::shared_ptr<TKrvPosPrinter> p);
  void DefinirImpressorasSistema(std::shared_ptr<IImpressorasSistema> s);
  IImpressorasSistema& Sistema();
  TKrvPosPrinterModelo Modelo();
  std::recursive_mutex& MutexEnvio() { return envio_; }

 private:
  std::recursive_mutex envio_;
  mutable std::mutex mu_;
  std::shared_ptr<TKrvPosPrinter> printer_;
  std::shared_ptr<IImpressorasSistema> sistema_;
  std::string fila_;
  std::shared_ptr<const TControlePdf> FControlePdf;
  // The model last set by ConfigurarImpressao (-1: none yet), read without waiting for a job.
  std::atomic<int> modelo_{-1};
};

TImpressaoPDF& ImpressaoPDF();

// The height in points of an 80 mm page for a page `largura` x `altura` units (rounded half to even).
int AlturaPaginaPontos(double largura, double altura);

}  // namespace kv::printing
