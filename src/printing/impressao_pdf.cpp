/*
 * Prepares a printer from the settings, writes pages as PDF, sends them to CUPS and makes the
 * pictures used in tag text. On the PDF path, AlimentarComponentePdf and a ConfigurarImpressao
 * that chose a queue must both come before ImprimirPDFVenda, which sends the file ControlToPDF
 * wrote and then deletes it. Two locks split the shared state: the recursive envio_ is held
 * through a whole preparation or send, while mu_ is held briefly around the queue name and the
 * shared pointers. Code holding mu_ must not call Printer, Sistema, FilaAtual or ControlePdf,
 * which take it again.
 */
#include "printing/impressao_pdf.h"

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "core/arquivos.h"
#include "core/avisos.h"
#include "core/classe_parametros.h"
#include "core/conectividade.h"
#include "core/classe_usuario.h"
#include "core/data_folder.h"
#include "core/dm.h"
#include "core/download.h"
#include "core/identificadores.h"
#include "printing/krv_pos_printer.h"

namespace kv::printing {

const char* const kRodapeImpressao = "www.korvessa.com.br";

namespace {

std::string Aparar(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

class TImpressorasCups : public IImpressorasSistema {
 public:
  std::vector<std::string> Impressoras() override {
    std::vector<std::string> r;
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // CUPS lists saved option sets of a queue as instances of it; skipping them keeps each queue
    // from appearing more than once.
    for (int i = 0; i < n; ++i)
      if (!dests[i].instance) r.emplace_back(dests[i].name);
    cupsFreeDests(n, dests);
    return r;
  }
  std::vector<std::string> PortasESCPOS(TKrvDevice& device) override {
    std::vector<std::string> r = device.AcharPortasUSB();
    for (const auto& p : device.AcharPortasRAW()) r.push_back(p);
    return r;
  }
  // Only a queue that reports its media and has no "custom_min_" entry among them gives false. A
  // queue that is not found, or that reports no media, counts as accepting custom sizes, so it
  // keeps the 80 mm page.
  bool AceitaTamanhoPersonalizado(const std::string& fila) override {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, fila.c_str(), nullptr);
    if (!dest) return true;
    bool aceita = true;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
      ipp_attribute_t* a = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA);
      const int n = a ? ippGetCount(a) : 0;
      if (n > 0) {
        aceita = false;
        for (int i = 0; i < n; ++i) {
          const char* v = ippGetString(a, i, nullptr);
          if (v && std::string(v).rfind("custom_min_", 0) == 0) aceita = true;
        }
      }
      cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return aceita;
  }
  void ImprimirArquivo(const std::string& fila, const std::string& arquivo, const std::string& titulo,
                       const std::string& media) override {
    QFile f(QString::fromStdString(arquivo));
    if (!f.open(QIODevice::ReadOnly)) throw EImpressao("Arquivo PDF não encontrado: " + arquivo);
    // The whole file is held in memory and handed to CUPS before this method returns, so the
    // caller may delete the PDF afterwards.
    const QByteArray dados = f.readAll();
    cups_option_t* opcoes = nullptr;
    int n = cupsAddOption("media", media.c_str(), 0, &opcoes);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, fila.c_str(), titulo.c_str(), n, opcoes);
    cupsFreeOptions(n, opcoes);
    // The text is read when the lambda runs, not here, so it has to be called right after the CUPS
    // call that failed.
    const auto falhou = [&fila] { return FalhaImpressaoCups(fila, cupsLastErrorString()); };
    if (job <= 0) throw falhou();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, fila.c_str(), job, titulo.c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
      throw falhou();
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, dados.constData(), static_cast<size_t>(dados.size())) !=
        HTTP_STATUS_CONTINUE) {
      // The error is built before cupsFinishDocument, because that call replaces CUPS's last error
      // text and the real cause would be lost.
      const EImpressao erro = falhou();
      cupsFinishDocument(CUPS_HTTP_DEFAULT, fila.c_str());
      throw erro;
    }
    // Accepted data is not yet an accepted document: the server's answer to the job comes with
    // this call, so its status decides too.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, fila.c_str()) != IPP_STATUS_OK) throw falhou();
  }
};

// Rounds half to even, as the page sizes and pictures do.
long ArredondarPar(double v) { return std::lrint(v); }

// Rounds up to a tenth of a millimetre so that the paper asked for is not shorter than the page:
// 123.41 gives "123.5" and 160 gives "160". The 1e-6 keeps floating-point noise from pushing an
// exact tenth up to the next one.
std::string Milimetros(double mm) {
  QString s = QString::number(std::ceil(mm * 10 - 1e-6) / 10, 'f', 1);
  if (s.endsWith(QLatin1String(".0"))) s.chop(2);
  return s.toStdString();
}

}  // namespace

std::shared_ptr<IImpressorasSistema> ImpressorasCups() { return std::make_shared<TImpressorasCups>(); }

// Scales the height to an 80 mm width and then converts millimetres to points: 300 x 600 units
// make 160 mm, or 453.54 points, returned as 454. The width must not be zero; ControlToPDF checks
// that before it gets here.
int AlturaPaginaPontos(double largura, double altura) {
  const float mm = static_cast<float>(altura) / static_cast<float>(largura) * 80.0f;
  const float pontos = mm / 25.4f * 72.0f;
  return static_cast<int>(ArredondarPar(pontos));
}

// Takes a snapshot for one layout, except for Leitura, which points at the data module's own
// connection and must stay valid while the layout queries.
TContextoImpressao ContextoImpressaoAtual() {
  TContextoImpressao c;
  c.Leitura = &kv::core::DM().conexaoLeitura;
  c.EmpresaImpressao = kv::core::Empresa().DadosEmpresaImpressao();
  c.DadosEmpresa = kv::core::Empresa().DadosEmpresa();
  c.Operador = kv::core::Usuario().DadosUsuario().Nome;
  c.Agora = QDateTime::currentDateTime();
  c.PastaSistema = kv::core::Empresa().Configuracoes().CaminhoSistema;
  // The slash matters, since the picture helpers append "imagens/empresa/" and "qrcode" directly
  // to this folder.
  if (c.PastaSistema.empty()) c.PastaSistema = kv::core::DataFolder() + "/";
  c.ImprimirLogo = kv::core::Parametros().GetValueByProperty("imprimir_logo_empresa") == "S";
  c.Modelo = ImpressaoPDF().Modelo();
  c.EmpresaIdpk = kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk;
  c.UsuarioIdpk = kv::core::Usuario().DadosUsuario().Idpk;
  c.GerencialParcial = kv::core::Empresa().PermissoesUsuario().Gerencial == kv::core::tpParcial;
  return c;
}

std::string TLayoutImpressao::NomeFrame() const {
  // The layout's class name without its namespace ("TFrmImpressaoVenda").
  int status = 0;
  // __cxa_demangle allocates the name with malloc, hence the free below, which also accepts null.
  // If demangling fails, the raw type name is used instead.
  char* nome = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  std::string r = status == 0 && nome ? nome : typeid(*this).name();
  std::free(nome);
  const auto p = r.rfind("::");
  return p == std::string::npos ? r : r.substr(p + 2);
}

// Only what() goes into the toast, so the cause carried by an EImpressao is not shown to the
// operator.
void TLayoutImpressao::ReportarFalha(const std::string& mensagem, const std::exception& e,
                                     const std::string& tag) const {
  kv::core::ExibirToast(mensagem + "\r\n" + e.what(), "erro", "TopCentro", 5);
  kv::core::DM().RegistrarExcecao(e, tag, NomeFrame());
}

std::shared_ptr<TDocumento> NovoDocumento(std::shared_ptr<TLayoutImpressao> layout, const std::string& titulo,
                                          TTipoImpressao tipo, TTipoDocumentos tipoDocumentos, int via) {
  auto d = std::make_shared<TDocumento>();
  d->Text = titulo;
  d->TipoImpressao = tipo;
  d->TipoDocumentos = tipoDocumentos;
  d->Via = via;
  // The text is copied here, before the move below empties `layout`; lines added to the layout's
  // memo later do not reach the document.
  if (layout) d->TextoImpressaoESCPOS = layout->Texto();
  d->Frame = std::move(layout);
  return d;
}

TImpressaoPDF::TImpressaoPDF() = default;
TImpressaoPDF::~TImpressaoPDF() = default;

// The new control is built outside the lock and swapped in whole, so a caller still holding the
// previous one keeps a valid object. Its Imprimir captures this service by plain pointer and leads
// back to ImprimirPDFVenda.
void TImpressaoPDF::AlimentarComponentePdf() {
  auto controle = std::make_shared<TControlePdf>();
  controle->Imprimir = [this](const std::string& caminho, const TPdfGerado& pdf) { ImprimirPDFVenda(caminho, pdf); };
  std::lock_guard<std::mutex> g(mu_);
  FControlePdf = std::move(controle);
}

std::shared_ptr<const TControlePdf> TImpressaoPDF::ControlePdf() const {
  std::lock_guard<std::mutex> g(mu_);
  return FControlePdf;
}

TImpressaoPDF& ImpressaoPDF() {
  static TImpressaoPDF s;
  return s;
}

EImpressao FalhaImpressaoCups(const std::string& fila, const std::string& textoCups) {
  return EImpressao("Não foi possível imprimir em " + fila + ".", "CUPS: " + textoCups);
}

// Chooses the printer on first use: the data module's when there is one, else a new one kept here.
// The lock covers only that choice; the reference is used after it is released, so
// DefinirPosPrinter should not replace a printer that is in use.
TKrvPosPrinter& TImpressaoPDF::Printer() {
  std::lock_guard<std::mutex> g(mu_);
  if (!printer_) {
    printer_ = kv::core::DM().KrvPosPrinter;
    if (!printer_) printer_ = std::make_shared<TKrvPosPrinter>();
  }
  return *printer_;
}

void TImpressaoPDF::DefinirPosPrinter(std::shared_ptr<TKrvPosPrinter> p) {
  std::lock_guard<std::mutex> g(mu_);
  printer_ = std::move(p);
}

void TImpressaoPDF::DefinirImpressorasSistema(std::shared_ptr<IImpressorasSistema> s) {
  std::lock_guard<std::mutex> g(mu_);
  sistema_ = std::move(s);
}

// The CUPS implementation is created on first use unless DefinirImpressorasSistema supplied
// another one earlier.
IImpressorasSistema& TImpressaoPDF::Sistema() {
  std::lock_guard<std::mutex> g(mu_);
  if (!sistema_) sistema_ = ImpressorasCups();
  return *sistema_;
}

TKrvPosPrinterModelo TImpressaoPDF::Modelo() {
  const int m = modelo_.load();
  if (m >= 0) return static_cast<TKrvPosPrinterModelo>(m);
  return TKrvPosPrinterModelo::ppCustomPos;  // the receipt printer's model before any preparation
}

std::string TImpressaoPDF::FilaAtual() const {
  std::lock_guard<std::mutex> g(mu_);
  return fila_;
}

// A queue without custom sizes refuses a custom media or scales the column to its default sheet:
// such a queue gets A4 sheets with the 80 mm column at its size (see ControlToPDF).
bool TImpressaoPDF::FilaAceitaTamanhoPersonalizado() {
  const std::string fila = FilaAtual();
  // With no queue chosen there is nothing to ask CUPS, and the answer is the 80 mm page.
  return fila.empty() || Sistema().AceitaTamanhoPersonalizado(fila);
}

std::vector<std::string> TImpressaoPDF::BuscarImpressoras() { return Sistema().Impressoras(); }

std::vector<std::string> TImpressaoPDF::BuscarImpressorasESCPOS() { return Sistema().PortasESCPOS(Printer().Device()); }

// A name's position in this list equals the model's enum value, the same number
// ConfigurarImpressao reads from "modelo_impressora".
std::vector<std::string> TImpressaoPDF::BuscarModelosImpressora() {
  std::vector<std::string> r;
  for (int i = 0; i < kNumModelos; ++i) r.emplace_back(ModeloNome(static_cast<TKrvPosPrinterModelo>(i)));
  return r;
}

// Drops everything up to the first colon: "RAW:Balcao" gives "Balcao" and "RAW:a:b" gives "a:b". A
// name without a colon is returned whole, trimmed.
std::string TImpressaoPDF::ExtrairNomeImpressora(const std::string& entrada) {
  const auto p = entrada.find(':');
  return Aparar(p == std::string::npos ? entrada : entrada.substr(p + 1));
}

// Holds envio_ throughout, so the port, model or queue cannot change while ImprimirPDFVenda is
// sending. The argument is also the suffix of the other keys: "_secundaria" reads
// "tipo_impressao_secundaria", and "" reads "tipo_impressao".
void TImpressaoPDF::ConfigurarImpressao(const std::string& ImpressoraSecundaria) {
  std::lock_guard<std::recursive_mutex> g(envio_);
  auto& par = kv::core::Parametros();
  const std::string chave = ImpressoraSecundaria.empty() ? "impressora_desktop_padrao" : "impressora_desktop_secundaria";
  std::string escolhida = par.GetValueByProperty(chave);
  const bool texto = par.GetValueByProperty("tipo_impressao" + ImpressoraSecundaria) == "0";
  try {
    if (escolhida.empty()) {
      // The list matches the configured kind, ports for tag text and queues for PDF, so the stored
      // choice fits the branch taken below.
      const auto lista = texto ? BuscarImpressorasESCPOS() : BuscarImpressoras();
      if (lista.empty()) throw ESemImpressora();
      escolhida = lista.front();
      par.UpdateJsonValue(chave, escolhida);
      par.SetValueByProperty(chave, escolhida);
      // The printer just stored is also prepared for this job: ending here, as the first choice did,
      // left the job that asked with no printer activated, so the first print on a new machine failed.
    }
    if (texto) {
      // The port has to be among those found now. This is checked before Desativar, so a missing
      // printer leaves the previous setup as it was.
      bool achou = false;
      for (const auto& p : BuscarImpressorasESCPOS())
        if (p == escolhida) achou = true;
      if (!achou) throw EImpressao("Impressora ESC/POS não encontrada: " + escolhida);
      auto& pp = Printer();
      // The printer is taken down first and activated last, so that port, spacing and model are
      // all in place when it starts.
      pp.Desativar();
      pp.SetPorta(escolhida);
      if (par.GetValueByProperty("tipo_espacamento_entre_linhas" + ImpressoraSecundaria) == "0") {
        pp.EspacoEntreLinhas = 0;
        pp.LinhasEntreCupons = 4;
      } else {
        pp.EspacoEntreLinhas = 1;
        pp.LinhasEntreCupons = 10;
      }
      const QString m = QString::fromStdString(par.GetValueByProperty("modelo_impressora" + ImpressoraSecundaria));
      bool ok = false;
      const int n = m.toInt(&ok);
      // A number past the last model has no model to name: the component's default, as for a non-number.
      pp.SetModelo(ok && n >= 0 && n < kNumModelos ? static_cast<TKrvPosPrinterModelo>(n)
                                                    : TKrvPosPrinterModelo::ppCustomPos);
      // Recorded before Ativar, so layouts built after a failed activation still use the
      // configured model.
      modelo_ = static_cast<int>(pp.Modelo());
      pp.Ativar();
    } else {
      const std::string nome = ExtrairNomeImpressora(escolhida);
      bool achou = false;
      for (const auto& p : BuscarImpressoras())
        if (p == nome) achou = true;
      if (!achou) throw EImpressao("Impressora não encontrada: " + nome);
      // Taken only after the search above: BuscarImpressoras goes through Sistema, which locks mu_
      // itself, and this mutex is not recursive.
      std::lock_guard<std::mutex> gm(mu_);
      fila_ = nome;
    }
  } catch (const ESemImpressora& e) {
    // Its own kind still (the caller offers the document as a PDF), with the same wrapped text.
    throw ESemImpressora(std::string("Não foi possível configurar a impressora: ") + e.what());
  } catch (const EImpressao& e) {
    // ESemImpressora derives from EImpressao and so must be caught before this handler. The cause
    // is passed on, since a new exception built from the message alone would drop it.
    throw EImpressao(std::string("Não foi possível configurar a impressora: ") + e.what(), e.Causa());
  } catch (const std::exception& e) {
    // Other exceptions become EImpressao too, so callers get a single family of errors from the
    // preparation.
    throw EImpressao(std::string("Não foi possível configurar a impressora: ") + e.what());
  }
}

// Cuts the page with Fatias and paints one PDF page per slice. `fatias` holds the borders, so n
// entries make n - 1 pages, and slice i runs from fatias[i] to fatias[i + 1].
TPdfGerado TImpressaoPDF::ControlToPDF(const TPagina* AControl, const std::string& AOutputFileName, bool a4) {
  if (!AControl) throw EImpressao("Controle de impressão não informado.");
  if (AControl->Largura <= 0) throw EImpressao("A largura do documento deve ser maior que zero.");
  if (Aparar(AOutputFileName).empty()) throw EImpressao("Caminho do arquivo PDF não informado.");
  const QString arquivo = QString::fromStdString(AOutputFileName);
  const QString pasta = QFileInfo(arquivo).absolutePath();
  if (!QDir().mkpath(pasta)) throw EImpressao("Não foi possível criar o diretório do PDF: " + pasta.toStdString());

  const TPagina& pg = *AControl;
  // Points per layout unit: a page 300 units wide gives 227 / 300, about 0.757.
  const double pontosPorUnidade = 227.0 / pg.Largura;
  TPdfGerado r;
  r.a4 = a4;
  std::vector<double> fatias;
  const double margemA4 = 28;  // about 10 mm around the column on a sheet
  if (a4) {
    // A sheet has 842 - 56 = 786 points of usable height, which is about 1038.8 units for a page
    // 300 units wide.
    fatias = pg.Fatias((842 - 2 * margemA4) / pontosPorUnidade);
  } else {
    // The longest paper expressed in layout units: 3276.7 / 80 * 300 is about 12287.6 for a page
    // 300 units wide.
    fatias = pg.Fatias(kComprimentoMaximoMm / 80.0 * pg.Largura);
  }

  QPdfWriter w(arquivo);
  w.setCreator(QStringLiteral("Korvessa Local"));
  w.setTitle(QFileInfo(arquivo).fileName());
  w.setResolution(720);
  // Besides giving the size of page i, this raises r.comprimentoMm to the longest slice so far,
  // the length ImprimirPDFVenda later asks of the queue. A4 leaves it alone and sets it at the
  // end.
  auto tamanho = [&](size_t i) {
    if (a4) return QPageSize(QPageSize::A4);
    const int h = std::max(1, AlturaPaginaPontos(pg.Largura, fatias[i + 1] - fatias[i]));
    r.comprimentoMm = std::max(r.comprimentoMm, (fatias[i + 1] - fatias[i]) / pg.Largura * 80.0);
    // ExactMatch keeps Qt from swapping the size for a standard paper that is close to it.
    return QPageSize(QSizeF(227, h), QPageSize::Point, QString(), QPageSize::ExactMatch);
  };
  // Set before the painter begins, because begin opens the first page with the layout in force at
  // that moment.
  w.setPageLayout(QPageLayout(tamanho(0), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  QPainter p;
  if (!p.begin(&w)) throw EImpressao("Não foi possível gravar o PDF: " + AOutputFileName);
  for (size_t i = 0; i + 1 < fatias.size(); ++i) {
    if (i > 0) {
      // A page size applies to pages opened afterwards, so it is set before newPage; slices may
      // differ in height.
      w.setPageLayout(QPageLayout(tamanho(i), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
      w.newPage();
    }
    p.save();
    // At 720 dpi one point is 10 device pixels.
    const double pixelsPorPonto = w.resolution() / 72.0;
    if (a4) {
      // The 80 mm column at its size, in the middle of the sheet.
      p.translate((595 - 227) / 2.0 * pixelsPorPonto, margemA4 * pixelsPorPonto);
      // The shift precedes the scale and is therefore in device pixels: (595 - 227) / 2 = 184
      // points, or 1840 pixels, from the left edge.
      p.scale(pontosPorUnidade * pixelsPorPonto, pontosPorUnidade * pixelsPorPonto);
    } else {
      // The slice fills its page: 227 points across, the page's rounded height down.
      const double alturaPontos = std::max(1, AlturaPaginaPontos(pg.Largura, fatias[i + 1] - fatias[i]));
      // Height has its own scale because the page height was rounded: 300 x 610 units give 461
      // points, so 461 / 610 = 0.7557 down against 0.7567 across. The 1e-6 avoids dividing by zero
      // on an empty slice.
      p.scale(pontosPorUnidade * pixelsPorPonto,
              alturaPontos / std::max(1e-6, fatias[i + 1] - fatias[i]) * pixelsPorPonto);
    }
    pg.Pintar(p, fatias[i], fatias[i + 1]);
    // Undoes this page's shift and scale; otherwise the next page's would be multiplied onto them.
    p.restore();
    ++r.paginas;
  }
  // Ending the painter completes the PDF, which must be done before the caller sends the file.
  p.end();
  if (a4) r.comprimentoMm = 297;
  return r;
}

void TImpressaoPDF::ImprimirPDFVenda(const std::string& CaminhoPdf, const TPdfGerado& pdf) {
  std::lock_guard<std::recursive_mutex> g(envio_);
  // A ConfigurarImpressao for a receipt printer does not clear this name, so it remains the last
  // queue chosen on the PDF path.
  const std::string fila = FilaAtual();
  if (!ControlePdf() || fila.empty()) throw EImpressao("Componente de impressão PDF não inicializado.");
  const QFileInfo info(QString::fromStdString(CaminhoPdf));
  if (!info.exists()) throw EImpressao("Arquivo PDF não encontrado: " + CaminhoPdf);
  // The page's own length rather than a 3276.7 mm user paper: CUPS fits the document to the job's
  // media, which would print the receipt scaled up or feed metres of blank roll after it.
  const std::string media = pdf.a4 ? "A4" : "Custom.80x" + Milimetros(pdf.comprimentoMm) + "mm";
  Sistema().ImprimirArquivo(fila, CaminhoPdf, info.fileName().toStdString(), media);
  // Reached only when the job was handed over; if ImprimirArquivo throws, the PDF stays on disk.
  QFile::remove(info.absoluteFilePath());
}

// Returns the path of a 150-pixel-wide BMP copy of the logo. An empty path means there is no logo
// to print, while a failed download or an unreadable picture raises.
std::string TImpressaoPDF::LogoEmpresaParaESCPOS(const std::string& url, const std::string& pastaSistema) {
  if (Aparar(url).empty()) return {};
  const std::string pasta = pastaSistema + "imagens/empresa/";
  QDir().mkpath(QString::fromStdString(pasta));
  const std::string nome = kv::core::ExtrairNomeArquivoUrl(url);
  if (nome.empty()) return {};
  const std::string arquivo = pasta + nome;
  // The file on disk serves as a cache: while it exists nothing is downloaded, even if the picture
  // behind the same name has changed.
  if (!QFileInfo::exists(QString::fromStdString(arquivo))) {
    if (kv::core::TemInternet()) {
      std::string erro;
      // A failed download goes to the caller, but the HTTP client's own (English) text would reach the
      // layout's failure toast: the caller gets a Portuguese message and the client's text as the cause.
      if (!kv::core::BaixarArquivoSilencioso(url, arquivo, &erro, 60000, 60000))
        throw EImpressao("Não foi possível baixar o logotipo da empresa.", erro);
    }
    // Without internet and without a stored file, the receipt simply goes without its logo.
    if (!QFileInfo::exists(QString::fromStdString(arquivo))) return {};
  }
  const QImage origem(QString::fromStdString(arquivo));
  if (origem.isNull())
    throw EImpressao("Não foi possível carregar o logotipo da empresa.", "imagem ilegível: " + arquivo);
  if (origem.width() < 1 || origem.height() < 1) return {};
  // Keeps the proportions: 600 x 200 becomes 150 x 50. A very flat picture such as 1000 x 3 rounds
  // to a height of 0 and is dropped below.
  const long altura = ArredondarPar(static_cast<double>(origem.height()) / origem.width() * 150.0);
  if (altura < 1) return {};
  const QImage reduzida = origem.scaled(150, static_cast<int>(altura), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB888);
  // The copy takes the logo's name with the extension ".bmp" (a BMP logo is replaced by its copy).
  const std::string destino = pasta + QFileInfo(QString::fromStdString(nome)).completeBaseName().toStdString() + ".bmp";
  if (!reduzida.save(QString::fromStdString(destino), "BMP")) return {};
  return destino;
}

QImage TImpressaoPDF::PegarBitmapPaintBox(const std::function<void(QPainter&, const QRectF&)>& pintar, int NovoTamanho) {
  if (!pintar || NovoTamanho <= 0) return {};
  QImage img(NovoTamanho, NovoTamanho, QImage::Format_ARGB32);
  // Starts white: a transparent start would turn an unpainted box into a solid black square in the
  // black-and-white copy the receipt printer gets.
  img.fill(Qt::white);
  QPainter p(&img);
  pintar(p, QRectF(0, 0, NovoTamanho, NovoTamanho));
  p.end();
  return img;
}

// Gives an empty string when the file is missing, leaving out the prefix as well, so the text gets
// neither a broken tag nor a stray alignment.
std::string TImpressaoPDF::BmpParaESCPOS(const std::string& Caminho, const std::string& Prefixo) {
  if (Aparar(Caminho).empty() || !QFileInfo::exists(QString::fromStdString(Caminho))) return {};
  return Prefixo + "<bmp>" + Caminho + "</bmp>";
}

// Each call writes a new file under its own GUID, so documents do not overwrite one another's
// picture. Nothing here deletes it; an empty result means there was no picture or it could not be
// saved.
std::string TImpressaoPDF::SalvarParaBmpMonocromatico(const QImage& Source, const std::string& pastaSistema) {
  if (Source.isNull() || Source.width() == 0 || Source.height() == 0) return {};
  const std::string pasta = pastaSistema + "qrcode";
  QDir().mkpath(QString::fromStdString(pasta));
  const std::string caminho = pasta + "/qrcode_" + kv::core::GerarGuid() + ".bmp";
  QFile::remove(QString::fromStdString(caminho));
  const QImage src = Source.convertToFormat(QImage::Format_ARGB32);
  QImage bw(src.size(), QImage::Format_RGB888);
  bw.fill(Qt::white);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      const QRgb c = src.pixel(x, y);
      // Weighted brightness from 0 to 255: pure red gives 76 and turns black, yellow gives 226 and
      // turns white. Transparency is ignored, and 128 itself still counts as black.
      const long lum = ArredondarPar(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
      bw.setPixel(x, y, lum <= 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
  if (!bw.save(QString::fromStdString(caminho), "BMP")) return {};
  return caminho;
}

}  // namespace kv::printing
