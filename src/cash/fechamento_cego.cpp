#include "cash/fechamento_cego.h"

#include <QLocale>
#include <functional>
#include <nlohmann/json.hpp>

#include "cash/funcoes_caixa.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "sale/arredondamento.h"

namespace kv::cash {

namespace {
constexpr const char* kUnidadeFechamentoCego = "frame.caixa.funcoes";
const QString kFalhaGuardarCego = QStringLiteral("Não foi possível guardar o fechamento às cegas. Tente novamente.");

QString Dinheiro(double v) { return QString::fromStdString(core::FormatFloat("###,###,###,##0.00", v)); }

std::string TextoJson(const QString& s) {
  // Characters outside ASCII as \u escapes, as every JSON text the program stores or sends.
  return nlohmann::ordered_json(s.toStdString()).dump(-1, ' ', true);
}

std::string ItemJson(const TLinhaCego& l) {
  std::string s = "{";
  if (!l.Nome.isEmpty()) s += "\"nome\":" + TextoJson(l.Nome) + ",";
  if (!l.FormaPagamentoIdpk.isEmpty()) s += "\"idpk_forma_pgto\":" + TextoJson(l.FormaPagamentoIdpk) + ",";
  s += "\"valor_informado\":" + NumeroJson(l.Informado);
  s += ",\"valor_calculado\":" + NumeroJson(l.Calculado);
  s += ",\"valor_diferenca\":" + NumeroJson(l.Diferenca());
  return s + "}";
}
}  // namespace

QString NumeroCaixaTexto(qint64 numero) {
  return QString::fromStdString(core::FormatarNumeroCaixa(numero));
}

double TLinhaCego::Diferenca() const { return sale::Arredondar2(Informado - Calculado); }

TComparacaoCego CompararCego(double informado, double calculado) {
  const double i = sale::Arredondar2(informado), c = sale::Arredondar2(calculado);
  if (sale::MesmoCentavo(i, c)) return {TResultadoComparacao::Correto, QStringLiteral("Correto"), QStringLiteral("#FF22C55E")};
  if (i > c)
    return {TResultadoComparacao::Sobra, QStringLiteral("Sobra: ") + Dinheiro(i - c), QStringLiteral("#FF00ACFA")};
  return {TResultadoComparacao::Falta, QStringLiteral("Falta: ") + Dinheiro(c - i), QStringLiteral("#FFFF4D4F")};
}

TCalculadoCego CalculadoCego(const TTotaisCaixa& t) {
  TCalculadoCego c;
  c.SaldoInicial = sale::Arredondar2(t.SaldoInicial);
  c.Suprimentos = sale::Arredondar2(t.Suprimentos);
  c.Sangrias = sale::Arredondar2(-t.Sangrias);
  c.SaldoFinal = t.SaldoComOutrosEstornos();
  return c;
}

std::string NumeroJson(double valor) {
  const double v = sale::Arredondar(valor, 6);
  if (v == 0) return "0";
  return QString::number(v, 'g', 15).toStdString();
}

namespace {
// Writes the document into `s` part by part, so that a failure leaves in `s` what was built before it.
void MontarJsonFechamentoCego(const TDocumentoCego& doc, std::string& s,
                              const std::function<void(const char*)>& etapa) {
  const auto parte = [&](const char* nome) {
    if (etapa) etapa(nome);
  };
  s = "{\"saldo_inicial\":" + ItemJson(doc.SaldoInicial);
  parte("saldo_inicial");
  s += ",\"sangria\":" + ItemJson(doc.Sangria);
  parte("sangria");
  s += ",\"suprimento\":" + ItemJson(doc.Suprimento);
  parte("suprimento");
  s += ",\"saldo_atual\":" + ItemJson(doc.SaldoAtual);
  parte("saldo_atual");
  s += ",\"formas_pagamento\":[";
  for (size_t i = 0; i < doc.FormasPagamento.size(); ++i) {
    if (i) s += ",";
    s += ItemJson(doc.FormasPagamento[i]);
  }
  s += "]}";
  parte("formas_pagamento");
}
}  // namespace

std::string JsonFechamentoCego(const TDocumentoCego& doc) {
  std::string s;
  MontarJsonFechamentoCego(doc, s, {});
  return s;
}

void TFechamentoCego::Carregar(const QString& caixaIdpk) {
  caixaIdpk_ = caixaIdpk;
  fechou_ = false;
  numero_.clear();
  data_.clear();
  try {
    auto q = ctx_.Ler("select cai_numero, cai_data, cai_status from caixa where cai_idpk = :id",
                      {{"id", db::Value(caixaIdpk)}});
    if (!q->IsEmpty()) {
      const qint64 numero = q->FieldByName("cai_numero").AsLargeInt();
      numero_ = numero < 0 ? QString::number(numero) : NumeroCaixaTexto(numero);
      data_ = q->FieldByName("cai_data").AsDate().toString(QStringLiteral("dd/MM/yyyy"));
      fechou_ = q->FieldByName("cai_status").AsInteger() != 1;
    }
    calculado_ = CalculadoCego(CalcularTotaisCaixa(ctx_, caixaIdpk));
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "DadosFechamentoCaixaCego", kUnidadeFechamentoCego);
  }
  try {
    formas_ = FormasPagamentoCaixa(ctx_, caixaIdpk);
  } catch (const std::exception& e) {
    formas_.clear();
    ctx_.Registrar(e, "ListarFormasPgtoFechamentoCego", kUnidadeFechamentoCego);
  }
}

bool TFechamentoCego::Confirmar(const TDocumentoCego& doc) {
  // The closing is for the register still open; once closed, only the document changes.
  bool aberto = false;
  try {
    auto q = ctx_.Ler("select cai_status from caixa where cai_idpk = :id", {{"id", db::Value(caixaIdpk_)}});
    aberto = !q->IsEmpty() && q->FieldByName("cai_status").AsInteger() == 1;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "GuardarJsonFechamentoCaixaCego", kUnidadeFechamentoCego);
    // Comparing here would show a closing or store that never ran; a closed register is not "still open".
    ctx_.Aviso(fechou_ ? kFalhaGuardarCego : MensagemFalhaFechamento(e), "erro", 8);
    return false;
  }
  // The document is built before the closing so that the closing line, the closing and the document
  // are written in one transaction: closed first and stored afterwards, a failed store would leave a
  // closed register without its comparison, and the upload would send it that way.
  // A document that fails half-way is told and the closing goes on with the part that was built.
  std::string texto;
  try {
    MontarJsonFechamentoCego(doc, texto, EtapaDocumento);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "JsonFechamentoCegoCaixa", kUnidadeFechamentoCego);
    ctx_.Aviso(QStringLiteral("Não foi possível gerar o JSON de fechamento de caixa cego!\r\n\r\nFavor entrar em contato "
                              "com o suporte!"),
               "erro", 8);
  }
  if (aberto && caixa_.Idpk == caixaIdpk_) {
    // The closing line, the closing and its document are one fact.
    try {
      caixa_.FecharCaixa(doc.SaldoAtual.Informado, 0.0, QString::fromStdString(texto), caixaIdpk_);
    } catch (const std::exception& e) {
      // Logged by the register under "FecharCaixa".
      ctx_.Aviso(MensagemFalhaFechamento(e), "erro", 8);
      return false;
    }
    fechou_ = true;
    return true;
  }
  // Closed already (an edit after the closing): the domain has no open register to take the closing
  // line or the closing, and says so; only the document is replaced.
  ctx_.Aviso(QStringLiteral("Não existe caixa aberto, não é possível efetuar lançamento!"), "aviso", 6);
  ctx_.Aviso(QStringLiteral("Não existe caixa aberto!"), "aviso", 6);
  try {
    ctx_.ExecInTransaction([&] {
      // Marked for upload again: a register uploaded since its closing would keep the old comparison
      // on the server.
      ctx_.Escrever(
          "update caixa set cai_fechamento_cego = :cai_fechamento_cego, sincronizacao = 1 where cai_idpk = :id",
          {{"cai_fechamento_cego", db::Value(QString::fromStdString(texto))}, {"id", db::Value(caixaIdpk_)}});
    });
    fechou_ = true;
    return true;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "GuardarJsonFechamentoCaixaCego", kUnidadeFechamentoCego);
    // Showing the comparison as kept when it was not would report a failure as success.
    ctx_.Aviso(kFalhaGuardarCego, "erro", 8);
    return false;
  }
}

}  // namespace kv::cash
