/*
 * Supplies the pieces that print layouts share: null-tolerant reading of query fields, number
 * formatting, and the company header, logo and footer. The header exists in two forms, drawn on a
 * page through TMontadorPagina or appended to a TMemo as tagged lines, and both take their values
 * from the same JSON object through CampoEmpresa. In the tagged form, data passes through Esc
 * before it is joined to tags. Logo failures are logged and the document continues.
 */
#include "printing/layout_util.h"

#include <QImageReader>

#include "core/dm.h"
#include "core/imagens.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "printing/krv_tag_processor.h"

namespace kv::printing::layout {

// Uses the context's own read connection when there is one, else the shared one. The query comes
// back with its SQL set but not opened, so parameters can still be bound.
std::unique_ptr<kv::db::Query> Consulta(const TContextoImpressao& ctx, const std::string& sql) {
  auto q = kv::core::CriarQuery(ctx.Leitura ? ctx.Leitura : &kv::core::DM().conexaoLeitura, nullptr, "");
  q->SetSQL(sql);
  return q;
}

void BindId(kv::db::Query& q, const std::string& nome, const std::string& id) {
  // The layer converts the text to the column's type (whole numbers for integer keys).
  q.ParamByName(nome).SetValue(kv::db::Value(QString::fromStdString(id).trimmed().toStdString()));
}

// No current row, an unknown field and a null all give an empty string, so a caller cannot tell
// them apart; Num does the same with 0.
std::string Txt(kv::db::Query& q, const std::string& campo) {
  if (q.Eof()) return {};
  auto* f = q.FindField(campo);
  return f && !f->IsNull() ? f->AsString() : std::string();
}

double Num(kv::db::Query& q, const std::string& campo) {
  if (q.Eof()) return 0;
  auto* f = q.FindField(campo);
  return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

std::string Moeda(double v) { return kv::core::FormatFloat("R$ ###,###,###,##0.00", v); }
std::string Valor(double v) { return kv::core::FormatFloat("###,###,###,##0.00", v); }
std::string Quantidade(double v) {
  // A whole value such as 3.0 takes the mask without decimals, 2.5 the one with up to four. The
  // value has to fit a long long, since the cast is undefined beyond it.
  return kv::core::FormatFloat(v == static_cast<long long>(v) ? "###,###,###,##0" : "###,###,###,##0.####", v);
}
QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Esc(const std::string& s) { return EscaparTags(s); }

std::string EscLinha(const std::string& s) {
  std::string r = Esc(s);
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  return r;
}

void CortarComPrefixo(TMemo& memo, const std::string& prefixo, const std::string& texto) {
  TMemo partes;
  // Cutting happens before the prefix is added, so the prefix's characters have no influence on
  // where lines break. If the cut yields no lines, one is created to carry the prefix, because its
  // tags must still reach the printer.
  colunas::CortarEmLinhas(texto, partes);
  if (partes.empty()) partes.emplace_back();
  partes[0] = prefixo + partes[0];
  memo.insert(memo.end(), partes.begin(), partes.end());
}

std::string MaiusculasAZ(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string CampoEmpresa(const nlohmann::ordered_json& empresa, const char* campo) {
  auto it = empresa.find(campo);
  if (it == empresa.end() || it->is_null()) return {};
  // Strings come out without JSON quotes; other types use their JSON text, so the number 120 gives
  // "120".
  return it->is_string() ? it->get<std::string>() : it->dump();
}

namespace {
std::string Ap(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }
}  // namespace

std::string EnderecoEmpresa(const nlohmann::ordered_json& e, bool aparado) {
  const auto parte = [&](const char* campo) { return aparado ? Ap(CampoEmpresa(e, campo)) : CampoEmpresa(e, campo); };
  // Separators stay even when a field is empty: with no complement the result reads "Rua A, 10  -
  // Centro - Recife", with two spaces before the dash.
  return parte("empresa_logradouro") + ", " + parte("empresa_logradouro_numero") + " " + parte("empresa_complemento") +
         " - " + parte("empresa_bairro") + " - " + parte("empresa_cidade");
}

std::string ContatoEmpresa(const nlohmann::ordered_json& e) {
  // Trimming the joined text removes the space left by an empty e-mail, but the dash remains.
  return Ap(kv::core::FormatarTelefone(CampoEmpresa(e, "empresa_telefone")) + " - " + CampoEmpresa(e, "empresa_email"));
}

std::string DocumentoEmpresa(const nlohmann::ordered_json& e) {
  return "CNPJ: " + kv::core::FormatarCpfCnpj(CampoEmpresa(e, "empresa_cnpj_cpf")) +
         " IE: " + kv::core::ExtrairNumeros(CampoEmpresa(e, "empresa_ie_rg"));
}

void BlocoEmpresa(TMontadorPagina& m, const nlohmann::ordered_json& e, bool semAcentos, double margemTopo,
                  bool enderecoAparado) {
  // Applied to the name and address; the contact and document lines keep their accents either way.
  auto f = [&](const std::string& s) { return semAcentos ? kv::core::SubstituirCaracteresAcentuados(s) : s; };
  m.Espaco(margemTopo);
  m.Texto(Q(f(CampoEmpresa(e, "empresa_nome_razaosocial"))), 12, true, Qt::AlignHCenter, 18);
  m.Texto(Q(f(EnderecoEmpresa(e, enderecoAparado))), 11, false, Qt::AlignHCenter, 13);
  m.Texto(Q(ContatoEmpresa(e)), 11, false, Qt::AlignHCenter, 12);
  m.Texto(Q(DocumentoEmpresa(e)), 11, false, Qt::AlignHCenter, 11);
}

void LinhasEmpresa(TMemo& memo, const nlohmann::ordered_json& e, bool nomePrefixoContado) {
  const std::string nome = Esc(kv::core::SubstituirCaracteresAcentuados(CampoEmpresa(e, "empresa_nome_razaosocial")));
  if (nomePrefixoContado) {
    // Here the prefix goes through the cutter together with the name, so the line breaks can
    // differ from those of the other branch.
    colunas::CortarEmLinhas("</zera><c></ce><n>" + nome, memo);
  } else {
    TMemo partes;
    colunas::CortarEmLinhas(nome, partes);
    if (partes.empty()) partes.emplace_back();
    partes[0] = "</zera><c></ce><n>" + partes[0];
    memo.insert(memo.end(), partes.begin(), partes.end());
  }
  // Bold is opened on the first name line and closed here, so a name cut into several lines is
  // bold throughout. Condensed and centred stay on for the lines that follow.
  colunas::CortarEmLinhas("</n>" + Esc(kv::core::SubstituirCaracteresAcentuados(EnderecoEmpresa(e))), memo);
  colunas::CortarEmLinhas(Esc(ContatoEmpresa(e)), memo);
  colunas::CortarEmLinhas(Esc(DocumentoEmpresa(e)), memo);
}

namespace {
void RegistrarFalhaLogo(const std::exception& e, const std::string& url, const std::string& tag,
                        const std::string& frame) {
  // An EImpressao carries a separate cause, which is added to the log as "message: cause (url)";
  // other exceptions give "message (url)".
  const auto* ei = dynamic_cast<const EImpressao*>(&e);
  kv::core::DM().RegistrarExcecao(
      std::string(e.what()) + (ei && !ei->Causa().empty() ? ": " + ei->Causa() : std::string()) + " (" + url + ")",
      tag, frame);
}
}  // namespace

// The logo for the text: the 150-pixel copy, or nothing when it does not load.
std::string CaminhoLogo(const TContextoImpressao& ctx, const std::string& url, const std::string& tag,
                        const std::string& frame) {
  if (!ctx.ImprimirLogo) return {};
  try {
    return TImpressaoPDF::LogoEmpresaParaESCPOS(url, ctx.PastaSistema);
  } catch (const std::exception& e) {
    // A logo that cannot be downloaded (server down, address gone) is logged and the document goes on
    // without it: stopping the layout there would leave the sale's receipt (or the voucher) unprinted
    // for the sake of a picture, and the operator could do nothing about it at the counter.
    RegistrarFalhaLogo(e, url, tag, frame);
    return {};
  }
}

void LogoPagina(TMontadorPagina& m, const TContextoImpressao& ctx, const std::string& url, const std::string& tag,
                const std::string& frame, bool linhaSempre) {
  if (!ctx.ImprimirLogo) return;
  // Shared with the loader: a download that ends after this page was built fills a picture nobody
  // reads any more.
  auto imagem = std::make_shared<QImage>();
  try {
    kv::core::CarregaLogoEmpresa(url, [imagem](const std::string& arquivo) {
      // By content: the cache keeps the downloaded logo under its ".bmp" name whatever its format.
      QImageReader leitor(QString::fromStdString(arquivo));
      leitor.setDecideFormatFromContent(true);
      // Decoded into a local first, so the shared picture stays null unless the read succeeded.
      QImage lida = leitor.read();
      if (lida.isNull())
        throw EImpressao("Não foi possível carregar o logotipo da empresa.",
                         "imagem ilegível: " + arquivo + " (" + leitor.errorString().toStdString() + ")");
      *imagem = std::move(lida);
      return true;
    });
  } catch (const std::exception& e) {
    // The damaged copy is gone (the next page downloads it again); this page goes without the logo.
    RegistrarFalhaLogo(e, url, tag, frame);
  }
  // A null picture means the load failed or has not finished. With linhaSempre the same 87 is then
  // left blank, which keeps the content below in place; with ImprimirLogo off the early return
  // leaves no space at all.
  if (!imagem->isNull())
    m.Imagem(*imagem, 80, 80, 87);
  else if (linhaSempre)
    m.Espaco(87);
}

// Name and document only. Both prefixes are added after the cut, unlike the "</n>" that
// LinhasEmpresa cuts along with the address.
void LinhasEmpresaCurta(TMemo& memo, const nlohmann::ordered_json& e) {
  CortarComPrefixo(memo, "</zera><c></ce><n>",
                   Esc(kv::core::SubstituirCaracteresAcentuados(CampoEmpresa(e, "empresa_nome_razaosocial"))));
  CortarComPrefixo(memo, "</n>", Esc(DocumentoEmpresa(e)));
}

// Calls m.Fim() itself, so it belongs at the end of a layout. alinharEmBaixo places the text at
// the bottom of the altura given instead of at its top.
void Rodape(TMontadorPagina& m, double margemTopo, double altura, bool alinharEmBaixo) {
  m.Espaco(margemTopo);
  m.Texto(Q(kRodapeImpressao), 11, false, Qt::AlignLeft | (alinharEmBaixo ? Qt::AlignBottom : Qt::AlignTop), altura,
          false);
  m.Fim();
}

}  // namespace kv::printing::layout
