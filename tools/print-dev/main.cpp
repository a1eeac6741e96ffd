// print-dev: fills one print layout from a database and shows it as tag text, as the receipt
// printer's bytes, or as its 80 mm (or A4) page.
//
//   print-dev render LAYOUT (--fixture FILE.json | --db FILE) [--id ID] [--via N] [--model N]
//                    [layout options] [--text | --hex | --pdf OUT [--a4] | --png OUT]
//
// LAYOUT: nfce, nfce-resumida, venda, caixa-resumido, caixa-completo, caixa-cego-resumido,
// caixa-cego-completo, lancamento, cartao, pix, crediario, carne, carne-pix, vale, devolucao,
// gerencial-resumido, gerencial-completo, qrcode-pix, recibo.
// See README.md beside this file.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "core/db/query.h"
#include "core/dm.h"
#include "fixture_json.h"
#include "printing/krv_pos_printer.h"
#include "printing/layouts_caixa.h"
#include "printing/layouts_cobranca.h"
#include "printing/layouts_devolucao.h"
#include "printing/layouts_gerencial.h"
#include "printing/layouts_pagamento.h"
#include "printing/layouts_venda.h"

using namespace kv::printing;

namespace {

// Returns 2, the exit status for a bad command line, so that callers can write "return Uso(...)".
// Failures while rendering end with 1 instead.
int Uso(const std::string& msg) {
  std::cerr << "print-dev: " << msg << "\n"
            << "uso: print-dev render LAYOUT (--fixture ARQ.json | --db ARQ) [--id ID] [--via N] [--model N]\n"
               "                 [opções do layout] [--text | --hex | --pdf SAIDA [--a4] | --png SAIDA]\n"
               "layouts: nfce nfce-resumida venda caixa-resumido caixa-completo caixa-cego-resumido\n"
               "         caixa-cego-completo lancamento vale devolucao pix (--id, --via)\n"
               "         cartao (--venda-pgto ID | --nfce-pgto ID | --cobranca ID --forma TEXTO) [--via N]\n"
               "         crediario carne (--tipo venda|nfce --id ID --pgto ID) carne-pix (--id VENDA)\n"
               "         gerencial-resumido gerencial-completo (--de DD/MM/AAAA --ate DD/MM/AAAA [--vendedor ID]\n"
               "         [--usuario ID])  qrcode-pix (--valor V --payload TEXTO)  recibo (--json ARQ)\n";
  return 2;
}

// Two upper-case digits per byte with a space between bytes: the bytes 27 and 64 give "1B 40".
std::string Hex(const ByteString& b) {
  static const char* k = "0123456789ABCDEF";
  std::string r;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) r.push_back(' ');
    // Without the cast, a byte above 127 could be a negative char and index before the start of
    // the digit table.
    r.push_back(k[static_cast<unsigned char>(b[i]) >> 4]);
    r.push_back(k[static_cast<unsigned char>(b[i]) & 15]);
  }
  return r;
}

// The company's print fields and data from the database's first company, when no fixture gives them.
void EmpresaDoBanco(TContextoImpressao& c) {
  // Uses the data module's reading connection, so the database has to be created, and the fixture
  // loaded, before this is called.
  auto q = kv::core::CriarQuery(&kv::core::DM().conexaoLeitura, nullptr, "");
  // "first 1" with the order by picks the company with the lowest emp_idpk. The outer join still
  // returns a company that has no matching city, with the two city columns null.
  q->SetSQL(
      "select first 1 e.*, cid_cidade, cid_uf from empresa e left outer join cidade on cid_idpk = emp_cidade_idpk "
      "order by emp_idpk");
  q->Open();
  // With no company row the context stays as the caller made it.
  if (q->Eof()) return;
  // A column that is missing from the result and one that is null both read as empty text, so an
  // older or partial table does not stop the rendering.
  auto t = [&](const char* f) {
    auto* x = q->FindField(f);
    return x && !x->IsNull() ? x->AsString() : std::string();
  };
  // The context holds the company twice: here as JSON under the empresa_* names, and below as the
  // DadosEmpresa fields. Both are filled from the same row, so a column added to one may be needed
  // in the other.
  c.EmpresaImpressao = {{"empresa_nome_razaosocial", t("emp_nome_razaosocial")},
                        {"empresa_logradouro", t("emp_logradouro")},
                        {"empresa_logradouro_numero", t("emp_logradouro_numero")},
                        {"empresa_complemento", t("emp_complemento")},
                        {"empresa_bairro", t("emp_bairro")},
                        {"empresa_cidade", t("cid_cidade")},
                        {"empresa_telefone", t("emp_telefone_principal")},
                        {"empresa_email", t("emp_email")},
                        {"empresa_cnpj_cpf", t("emp_cnpj_cpf")},
                        {"empresa_ie_rg", t("emp_ie_rg")}};
  auto& d = c.DadosEmpresa;
  d.RazaoSocial = t("emp_nome_razaosocial");
  d.Endereco = t("emp_logradouro");
  d.Numero = t("emp_logradouro_numero");
  d.Complemento = t("emp_complemento");
  d.Bairro = t("emp_bairro");
  d.Cidade = t("cid_cidade");
  d.Uf = t("cid_uf");
  d.Telefone = t("emp_telefone_principal");
  d.Email = t("emp_email");
  d.Cnpj = t("emp_cnpj_cpf");
  d.Ie = t("emp_ie_rg");
}

}  // namespace

// Works in three stages: read and check the options, prepare a private database folder, then build
// one layout and write it in the chosen format. Checks that need no database come before the
// folder is created, so most usage errors leave nothing on disk.
int main(int argc, char** argv) {
  // Qt reads this variable when the application object is built, so it must be set before that.
  // The offscreen platform lets the tool run without a display, and a value already in the
  // environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Painting text on a QImage or a PDF page needs Qt's font system, which exists only while a
  // QGuiApplication does.
  QGuiApplication app(argc, argv);
  if (argc < 3 || std::string(argv[1]) != "render") return Uso("informe: render LAYOUT");
  const std::string layout = argv[2];
  std::string fixture, db, id, saida, formato = "text";
  std::string vendaPgto, nfcePgto, cobranca, forma, tipo, pgto, de, ate, vendedor, usuario, valorTxt, payload, json;
  int via = 1, modelo = static_cast<int>(TKrvPosPrinterModelo::ppCustomPos);
  bool a4 = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. A missing value throws, and the catch below turns it into a usage message.
    auto valor = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error("falta o valor de " + a);
      return argv[++i];
    };
    // The try also covers std::stoi, which throws on text that is not a number or does not fit an
    // int.
    try {
      if (a == "--fixture") fixture = valor();
      else if (a == "--db") db = valor();
      else if (a == "--id") id = valor();
      else if (a == "--via") via = std::stoi(valor());
      else if (a == "--model") modelo = std::stoi(valor());
      else if (a == "--text") formato = "text";
      else if (a == "--hex") formato = "hex";
      else if (a == "--pdf") { formato = "pdf"; saida = valor(); }
      else if (a == "--png") { formato = "png"; saida = valor(); }
      else if (a == "--a4") a4 = true;
      else if (a == "--venda-pgto") vendaPgto = valor();
      else if (a == "--nfce-pgto") nfcePgto = valor();
      else if (a == "--cobranca") cobranca = valor();
      else if (a == "--forma") forma = valor();
      else if (a == "--tipo") tipo = valor();
      else if (a == "--pgto") pgto = valor();
      else if (a == "--de") de = valor();
      else if (a == "--ate") ate = valor();
      else if (a == "--vendedor") vendedor = valor();
      else if (a == "--usuario") usuario = valor();
      else if (a == "--valor") valorTxt = valor();
      else if (a == "--payload") payload = valor();
      else if (a == "--json") json = valor();
      else return Uso("opção desconhecida: " + a);
    } catch (const std::exception& e) {
      return Uso(e.what());
    }
  }
  // The two tests are equal when both options are given or neither is, so exactly one source is
  // accepted.
  if (fixture.empty() == db.empty()) return Uso("informe --fixture ou --db");
  const bool gerencial = layout == "gerencial-resumido" || layout == "gerencial-completo";
  // These layouts find their data by other options: payment ids, a period, a value with its
  // payload, or a JSON file.
  const bool semId = layout == "cartao" || gerencial || layout == "qrcode-pix" || layout == "recibo";
  if (id.empty() && !semId) return Uso("informe --id");
  if (layout == "qrcode-pix" && (valorTxt.empty() || payload.empty())) return Uso("informe --valor e --payload");
  if (layout == "recibo" && json.empty()) return Uso("informe --json");
  // An empty or malformed text gives an invalid QDate, which matters only to the management
  // layouts checked below.
  const QDate dataDe = QDate::fromString(QString::fromStdString(de), QStringLiteral("dd/MM/yyyy"));
  const QDate dataAte = QDate::fromString(QString::fromStdString(ate), QStringLiteral("dd/MM/yyyy"));
  if (gerencial && (!dataDe.isValid() || !dataAte.isValid())) return Uso("informe --de e --ate (dd/mm/aaaa)");
  // One of the three ids is enough; all three are handed to the layout as they are.
  if (layout == "cartao" && vendaPgto.empty() && nfcePgto.empty() && cobranca.empty())
    return Uso("informe --venda-pgto, --nfce-pgto ou --cobranca");
  if ((layout == "crediario" || layout == "carne") && (tipo.empty() || pgto.empty()))
    return Uso("informe --tipo e --pgto");
  // The number is cast to the model enumeration later, so values outside it have to stop here.
  if (modelo < 0 || modelo > 12) return Uso("modelo inválido (0 a 12)");

  try {
    // A scratch data folder holding the database: built from the fixture, or a copy of the file.
    const QString pasta = QDir::tempPath() + "/print-dev-" + QString::number(QCoreApplication::applicationPid());
    // The folder name carries the process id, which the system reuses, so leftovers of an earlier
    // run may be there. QFile::copy also refuses to overwrite an existing file.
    QDir(pasta).removeRecursively();
    QDir().mkpath(pasta + "/database");
    // Firebird takes its lock and temporary folders from the environment, so both are set before
    // the first connection. Keeping them in the scratch folder separates this run from other
    // Firebird programs on the machine.
    qputenv("FIREBIRD_LOCK", (pasta + "/lock").toUtf8());
    qputenv("FIREBIRD_TMP", (pasta + "/tmp").toUtf8());
    QDir().mkpath(pasta + "/lock");
    QDir().mkpath(pasta + "/tmp");
    nlohmann::ordered_json dados;
    if (!db.empty()) {
      if (!QFile::copy(QString::fromStdString(db), pasta + "/database/BASE.FDB"))
        throw std::runtime_error("Não foi possível ler o banco: " + db);
      // The copy inherits the permissions of its source, and a read-only source would give a
      // database that cannot be opened for writing.
      QFile::setPermissions(pasta + "/database/BASE.FDB", QFile::ReadOwner | QFile::WriteOwner);
    } else {
      dados = kv::printdev::LerFixture(fixture);
    }
    auto& dm = kv::core::DM();
    // The folder is set first because CreateDB works on the database inside it.
    dm.SetDataFolder(pasta.toStdString());
    dm.CreateDB();
    // With --db the JSON stays null, so the copied database keeps its own rows and no fixture
    // context is applied.
    if (!dados.is_null()) kv::printdev::CarregarFixture(dm.conexaoEscrita, dados);

    TContextoImpressao c;
    c.Leitura = &dm.conexaoLeitura;
    c.PastaSistema = pasta.toStdString() + "/";
    c.Agora = QDateTime::currentDateTime();
    c.Modelo = static_cast<TKrvPosPrinterModelo>(modelo);
    // The database's company goes in first, then the fixture's context over it, so a fixture
    // overrides just what it names.
    EmpresaDoBanco(c);
    if (!dados.is_null()) c = kv::printdev::ContextoDaFixture(dados, c);

    std::shared_ptr<TLayoutImpressao> l;
    // Stays true for the layouts whose GerarPdf result is not looked at; for those, an empty
    // MmTexto alone tells that there is nothing to print.
    bool ok = true;
    if (layout == "nfce" || layout == "nfce-resumida") {
      auto n = std::make_shared<TFrmImpressaoNfce>(c);
      ok = n->GerarPdf(id, layout == "nfce" ? "" : "resumida");
      l = n;
    } else if (layout == "venda") {
      auto v = std::make_shared<TFrmImpressaoVenda>(c);
      ok = v->GerarPdf(id, via);
      l = v;
    } else if (layout == "caixa-resumido" || layout == "caixa-completo") {
      auto x = std::make_shared<TFrmImpressaoCaixa>(c, layout == "caixa-completo");
      x->GerarPdf(id);
      l = x;
    } else if (layout == "caixa-cego-resumido" || layout == "caixa-cego-completo") {
      auto x = std::make_shared<TFrmImpressaoCaixaCego>(c, layout == "caixa-cego-completo");
      x->GerarPdf(id);
      l = x;
    } else if (layout == "lancamento") {
      auto x = std::make_shared<TFrmImpressaoComprovanteLancamento>(c);
      x->GerarPdf(id);
      l = x;
    } else if (gerencial) {
      // --usuario: the logged user, with a partial management permission (own sales only).
      if (!usuario.empty()) {
        // The context is changed before the layout is constructed from it, and this option wins
        // over a usuario_idpk or gerencial given in the fixture.
        c.UsuarioIdpk = usuario;
        c.GerencialParcial = true;
      }
      // Falls back to company 1 when the fixture names none.
      if (c.EmpresaIdpk.empty()) c.EmpresaIdpk = "1";
      auto x = std::make_shared<TFrmImpressaoGerencial>(c, layout == "gerencial-completo");
      x->GerarPdf({dataDe, dataAte, vendedor});
      l = x;
    } else if (layout == "qrcode-pix") {
      // The picture comes from the same QR encoder the charge screen uses.
      auto x = std::make_shared<TFrmImpressaoQrcodePix>(c);
      bool okValor = false;
      // Accepts a decimal comma: "12,50" becomes "12.50" and then 12.5. A thousands separator, as
      // in "1.234,50", gives two points and is refused.
      const double v = QString::fromStdString(valorTxt).replace(',', '.').toDouble(&okValor);
      if (!okValor) return Uso("valor inválido: " + valorTxt);
      x->GerarPdf(v, GerarImagemQrCode(payload), payload);
      l = x;
    } else if (layout == "recibo") {
      std::ifstream arq(json);
      if (!arq) throw std::runtime_error("Arquivo não encontrado: " + json);
      const auto j = nlohmann::ordered_json::parse(arq, nullptr, false);
      if (j.is_discarded()) throw std::runtime_error("O arquivo não é JSON: " + json);
      auto x = std::make_shared<TFrmImpressaoRecebimentoConta>(c);
      x->GerarPdf(j);
      l = x;
    } else if (layout == "cartao") {
      auto x = std::make_shared<TFrmImpressaoComprovanteCartao>(c);
      ok = x->GerarPdf(vendaPgto, nfcePgto, cobranca, forma, via);
      l = x;
    } else if (layout == "pix") {
      auto x = std::make_shared<TFrmImpressaoComprovantePix>(c);
      ok = x->GerarPdf(id, via);
      l = x;
    } else if (layout == "crediario") {
      auto x = std::make_shared<TFrmImpressaoComprovCrediario>(c);
      ok = x->GerarPdf(tipo, id, pgto);
      l = x;
    } else if (layout == "carne") {
      auto x = std::make_shared<TFrmImpressaoCarne>(c);
      ok = x->GerarPdf(tipo, id, pgto);
      l = x;
    } else if (layout == "carne-pix") {
      auto x = std::make_shared<TFrmImpressaoCarnePix>(c);
      x->GerarPdf(id);
      l = x;
    } else if (layout == "vale") {
      auto x = std::make_shared<TFrmImpressaoValeCredito>(c);
      x->GerarPdf(id);
      l = x;
    } else if (layout == "devolucao") {
      auto x = std::make_shared<TFrmImpressaoDevolucao>(c);
      x->GerarPdf(id);
      l = x;
    } else {
      return Uso("layout desconhecido: " + layout);
    }
    int rc = 0;
    // Nothing to print is reported with status 1 but does not return here, so the clean-up below
    // still runs.
    if (!ok || l->MmTexto.empty()) {
      std::cerr << "print-dev: nada a imprimir para " << layout << " " << id << "\n";
      rc = 1;
    } else if (formato == "text") {
      for (const auto& linha : l->MmTexto) std::cout << linha << "\n";
    } else if (formato == "hex") {
      // The settings match the defaults of posprinter-dump, so for the same model and tag text
      // both tools can be compared byte for byte.
      TKrvPosPrinter p;
      p.SetModelo(c.Modelo);
      p.ColunasFonteNormal = 48;
      p.EspacoEntreLinhas = 0;
      p.LinhasEntreCupons = 5;
      p.PaginaDeCodigo = TKrvPosPaginaCodigo::pcUTF8;
      // The "SINK:" port collects the bytes in memory, and Recebido is read once Imprimir has run.
      p.SetPorta("SINK:");
      p.Ativar();
      p.Buffer().SetText(l->Texto());
      p.Imprimir();
      std::cout << Hex(p.Device().Sink().Recebido) << "\n";
    } else if (formato == "pdf") {
      const TPdfGerado g = TImpressaoPDF::ControlToPDF(&l->Pagina, saida, a4);
      std::cout << saida << ": " << g.paginas << (g.paginas == 1 ? " página" : " páginas") << "\n";
    } else {
      // Two pixels per page unit: a page 300 units wide gives a picture 600 pixels wide. The
      // painter is scaled by the same factor, so the page is still drawn in its own units.
      const double escala = 2;
      QImage img(static_cast<int>(l->Pagina.Largura * escala), static_cast<int>(l->Pagina.Altura() * escala),
                 QImage::Format_RGB32);
      // A new QImage has undefined contents, so the background must be filled before painting.
      img.fill(Qt::white);
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      p.setRenderHint(QPainter::TextAntialiasing);
      p.scale(escala, escala);
      l->Pagina.Pintar(p, 0, l->Pagina.Altura());
      // The painter has to finish with the image before it is saved.
      p.end();
      if (!img.save(QString::fromStdString(saida))) throw std::runtime_error("Não foi possível gravar " + saida);
      std::cout << saida << "\n";
    }
    // The layout's temporary files go only after the output is written, since the page may still
    // draw from them.
    for (const auto& f : l->ArquivosTemporarios) QFile::remove(QString::fromStdString(f));
    // The data module closes before its folder is removed, as the database files lie inside it.
    dm.DataModuleDestroy();
    QDir(pasta).removeRecursively();
    return rc;
  } catch (const std::exception& e) {
    std::cerr << "print-dev: " << e.what() << "\n";
    return 1;
  }
}
