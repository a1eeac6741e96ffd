#include "printing/layouts_cobranca.h"

#include <string_view>

#include "core/avisos.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "printing/layout_util.h"
#include "sale/classe_conta_receber_recebimento.h"

namespace kv::printing {

using namespace layout;

namespace {

std::string Ap(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

std::string V(const std::string& s) { return EscLinha(s); }

std::string TextoJson(const nlohmann::ordered_json& j, const char* k) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

double NumeroJson(const nlohmann::ordered_json& j, const char* k) {
  auto it = j.find(k);
  if (it == j.end() || it->is_null()) return 0;
  if (it->is_number()) return it->get<double>();
  return it->is_string() ? QString::fromStdString(it->get<std::string>()).replace(',', '.').toDouble() : 0;
}


// The clock of the receipt's updated values: the print context's "now".
class RelogioContexto : public kv::sale::IRelogio {
 public:
  explicit RelogioContexto(QDateTime agora) : agora_(std::move(agora)) {}
  QDateTime Agora() const override { return agora_; }

 private:
  QDateTime agora_;
};

// Row: one receivable of the payment receipt (description, due date, original, received and updated
// values), across the whole page.
struct TFrmImpressaoComprovConta {
  static void Desenhar(TMontadorPagina& m, const std::string& descricao, const std::string& vencimento,
                       double original, double recebido, double atualizado) {
    m.Linha({{Q(descricao), 0, Qt::AlignLeft, 11, false, true},
             {Q(vencimento), 50, Qt::AlignHCenter, 11},
             {Q(Valor(original)), 50, Qt::AlignRight, 11},
             {Q(Valor(recebido)), 50, Qt::AlignRight, 11},
             {Q(Valor(atualizado)), 50, Qt::AlignRight, 11}},
            18, 0, 270);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// PIX charge QR ticket

void TFrmImpressaoQrcodePix::GerarPdf(double ValorCobranca, const QImage& QrCode, const std::string& Url) {
  Pagina = TPagina();
  MmTexto.clear();
  std::string valor;
  try {
    valor = Moeda(ValorCobranca);
    QRCodeBitmap = QrCode;
    TMontadorPagina m(Pagina);
    m.Espaco(5);
    m.Texto(QStringLiteral("[COBRANÇA VIA PIX GERADA]"), 16, true, Qt::AlignHCenter, 23, false);
    m.Tracejado(1);
    m.Texto(QStringLiteral("Escaneie o QRCode abaixo para efetuar o pagamento."), 14, false, Qt::AlignHCenter, 36);
    m.Texto(Q(valor), 18, true, Qt::AlignHCenter, 23, false);
    m.Espaco(2);
    // The picture stretched over its 130 x 130 box without smoothing, in the space left above the footer.
    if (!QRCodeBitmap.isNull())
      m.Imagem(QRCodeBitmap, 130, 130, 282 - 45 - 5 - m.Y());
    else
      m.Espaco(282 - 45 - 5 - m.Y());
    Rodape(m, 5, 45);

    valorTexto_ = valor;
    GerarImpressaoTexto(Url);
  } catch (const std::exception& e) {
    ReportarFalha("Não foi possível gerar a impressão do QRCODE do PIX", e, "GerarPdf/QrCodePix");
  }
}

// The ticket's tag text: the page's amount and the charge text `Url` as a QR command (or, on a model-7
// printer, the page's picture as a bitmap line). Its failures reach `GerarPdf`'s handler.
void TFrmImpressaoQrcodePix::GerarImpressaoTexto(const std::string& Url) {
  const std::string& valor = valorTexto_;
  TMemo& t = MmTexto;
  t.insert(t.end(), {"</zera></ce><n>[COBRANÇA VIA PIX GERADA]</n>", "</linha_simples>",
                     "Escaneie o QRCode abaixo para efetuar o", "pagamento.", "", "<e><n>" + valor + "</n></e>", ""});
  if (Ctx.Modelo == TKrvPosPrinterModelo::ppCustomPos) {
    if (!QRCodeBitmap.isNull()) {
      const std::string bmp = TImpressaoPDF::SalvarParaBmpMonocromatico(QRCodeBitmap, Ctx.PastaSistema);
      if (!bmp.empty()) {
        ArquivosTemporarios.push_back(bmp);
        const std::string linha = TImpressaoPDF::BmpParaESCPOS(bmp, "");
        if (!linha.empty()) t.push_back(linha);
      }
    }
  } else {
    t.push_back("<qrcode_largura>5</qrcode_largura>");
    t.push_back("<qrcode>" + Esc(Url) + "</qrcode>");
  }
  t.insert(t.end(), {"", "</ae><c>" + std::string(kRodapeImpressao), "</corte_total>"});
}

// ---------------------------------------------------------------------------------------------------
// Receivables payment receipt

void TFrmImpressaoRecebimentoConta::GerarPdf(const nlohmann::ordered_json& json) {
  Pagina = TPagina();
  MmTexto.clear();
  ValoresAtualizados.clear();
  // The receivables first: without them nothing is built. Every id is bound as a number, never
  // pasted into the statement: one that is not a number (an empty one included) matches no row.
  std::vector<long long> ids;
  size_t elementos = 0;
  auto contas = json.is_object() ? json.find("contas_recebidas") : json.end();
  if (json.is_object() && contas != json.end() && contas->is_array()) {
    for (const auto& item : *contas) {
      ++elementos;
      const std::string texto = item.is_string() ? item.get<std::string>() : item.dump();
      const std::string id = Ap(texto.substr(0, texto.find(';')));
      long long n = 0;
      if (kv::core::TryStrToInt64(id, n)) ids.push_back(n);
    }
  }
  if (elementos == 0) {
    const std::string msg = "Impossível gerar recibo: contas_recebidas vazio.";
    kv::core::ExibirToast(msg, "erro", "TopCentro", 5);
    throw EImpressao(msg);
  }

  const auto& e = Ctx.EmpresaImpressao;
  const std::string nomeEmpresa = CampoEmpresa(e, "empresa_nome_razaosocial");
  const std::string quitacao = "Recebido: " + TextoJson(json, "data_quitacao");
  const std::string impressao =
      "Impressão: " + Ctx.Agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
  std::string nome, documento, endereco, fone, email;
  const std::string cliente = Ap(TextoJson(json, "cliente_idpk"));
  if (!cliente.empty()) {
    // Bound as a number as well: a customer id that is not one finds no customer.
    long long idCliente = 0;
    const bool numero = kv::core::TryStrToInt64(cliente, idCliente);
    auto q = Consulta(Ctx,
                      "select * from cliente left join pessoa on pes_idpk = cli_pessoa_idpk left join telefone on "
                      "tel_pessoa_idpk = cli_pessoa_idpk and tel_principal = 1 left join email on ema_pessoa_idpk = "
                      "cli_pessoa_idpk and ema_principal = 1 left join endereco on end_pessoa_idpk = cli_pessoa_idpk and "
                      "end_principal = 1 left join cidade on cid_idpk = end_cidade_idpk where cli_idpk = :cliente");
    q->ParamByName("cliente").SetValue(static_cast<long long>(idCliente));
    if (numero) q->Open();
    if (numero && !q->Eof()) {
      nome = Txt(*q, "pes_nome_razaosocial");
      const std::string doc = Txt(*q, "pes_cnpj_cpf");
      const size_t n = kv::core::LimparCpfCnpj(doc).size();
      if (n == 11 || n == 14) documento = kv::core::FormatarCpfCnpj(doc);
      if (!Ap(Txt(*q, "end_logradouro")).empty())
        endereco = Ap(Txt(*q, "end_logradouro") + " " + Txt(*q, "end_numero")) + " " + Txt(*q, "end_complemento") + ", " +
                   Txt(*q, "end_bairro") + " " + kv::core::FormatarCep(Txt(*q, "end_cep")) + " - " +
                   Txt(*q, "cid_cidade") + "/" + Txt(*q, "cid_uf");
      const std::string tel = Txt(*q, "tel_telefone");
      if (!tel.empty()) fone = Ap(kv::core::FormatarTelefone(tel));
      email = Ap(Txt(*q, "ema_email"));
    }
  }
  const std::string valorRecebido = Moeda(NumeroJson(json, "valor_recebido"));
  const std::string forma = QString::fromStdString(TextoJson(json, "forma_pagamento")).toUpper().toStdString();

  using Conta = detalhe_cobranca::ContaRecebida;
  std::vector<Conta> ListaContas;
  if (!ids.empty()) {
    std::string condicao;
    for (size_t i = 0; i < ids.size(); ++i) condicao += (i ? " or fmo_idpk = :id" : "fmo_idpk = :id") + std::to_string(i);
    auto q = Consulta(Ctx,
                      "select fmo_descricao, fmo_data_vencimento, fmo_valor, fmo_quitada_valor_liquido, fmo_quitada_valor_bruto, fmo_multa, "
                      "fmo_juros_mes, fmo_carencia_dias, fmo_status, " + std::string(kv::sale::kSqlQuitacoesConta) +
                      " from financeiro_movimento where " + condicao);
    for (size_t i = 0; i < ids.size(); ++i) q->ParamByName("id" + std::to_string(i)).SetValue(static_cast<long long>(ids[i]));
    q->Open();
    const RelogioContexto relogio(Ctx.Agora);
    for (; !q->Eof(); q->Next()) {
      kv::sale::TContaReceber c(relogio);
      c.Status = QString::fromStdString(Txt(*q, "fmo_status"));
      const auto& venc = q->FieldByName("fmo_data_vencimento");
      if (!venc.IsNull()) c.DataVencimento = QDateTime(venc.AsDate(), QTime(0, 0));
      c.ValorOriginal = Num(*q, "fmo_valor");
      // The balance from the gross amount paid, with the fine and interest already paid taken off: this
      // program's receipt stores the net as all that was paid, so value − net would understate what
      // is still owed after a part payment that included interest.
      c.DefinirQuitado(Num(*q, "fmo_quitada_valor_bruto"), Num(*q, "fmo_quitada_valor_liquido"));
      // The payments themselves: with the paid fine and interest only netted, interest that ran after a
      // part payment went uncharged and the printout asked less than the receipt screen.
      c.DefinirQuitacoes(QString::fromStdString(Txt(*q, "quitacoes")));
      c.PercentualMulta = Num(*q, "fmo_multa");
      c.PercentualJurosMes = Num(*q, "fmo_juros_mes");
      c.CarenciaDias = static_cast<int>(Num(*q, "fmo_carencia_dias"));
      Conta l;
      l.descricao = Txt(*q, "fmo_descricao");
      l.vencimento = venc.IsNull() ? std::string() : venc.AsDate().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
      l.original = c.ValorOriginal;
      l.recebido = Num(*q, "fmo_quitada_valor_liquido");
      l.atualizado = c.Status == QStringLiteral("Quitada") ? 0 : c.ValorAtualizado();
      ValoresAtualizados.push_back(l.atualizado);
      ListaContas.push_back(l);
    }
  }

  TMontadorPagina m(Pagina);
  m.Texto(Q(nomeEmpresa), 12, true, Qt::AlignHCenter, 18);
  m.Texto(Q(DocumentoEmpresa(e)), 11, false, Qt::AlignHCenter, 11);
  m.Espaco(3);
  m.Tracejado();
  m.Texto(QStringLiteral("Recibo de pagamento"), 12, true, Qt::AlignHCenter, 23, false);
  m.Tracejado();
  // Set smaller than 11 where needed: "Impressão: " and a date and time are wider than 135 at 11 and ran
  // into the date received beside it.
  m.Linha({{Q(quitacao), 135, Qt::AlignLeft, 11}, {Q(impressao), 135, Qt::AlignRight, 11}}, 17, 0, 270);
  m.Tracejado();
  m.Espaco(3);
  if (!cliente.empty()) {
    auto linha = [&](const char* rotulo, const std::string& v) {
      if (v.empty()) return;
      TCelula valor{Q(v), 0, Qt::AlignLeft, 11, true, true};
      // An e-mail address has no blanks to break at: it goes on to the next line rather than past the
      // paper's edge.
      valor.quebraQualquer = std::string_view(rotulo) == "Email:";
      m.Linha({{QString::fromUtf8(rotulo), 63, Qt::AlignLeft, 11}, valor}, 13);
    };
    linha("Cliente:", nome);
    linha("Documento:", documento);
    linha("Endereço:", endereco);
    linha("Celular:", fone);
    linha("Email:", email);
    m.Espaco(3);
    m.Tracejado();
  }
  m.Texto(QStringLiteral("Contas recebidas"), 11, true, Qt::AlignHCenter, 16, false);
  m.Tracejado(1);
  // The columns run across the whole page (the description takes what the four of 50 leave); a value
  // wider than its column is set smaller, never cut: at 10 bold "VENCIMENT", "RECEBIDO" and "ATUALIZAD"
  // are wider than 50 and ran into the heading beside them (so do due dates at 11 in the rows).
  m.Linha({{QStringLiteral("DESCRIÇÃO"), 0, Qt::AlignLeft, 10, true},
           {QStringLiteral("VENCIMENT"), 50, Qt::AlignHCenter, 10, true},
           {QStringLiteral("ORIGINAL"), 50, Qt::AlignRight, 10, true},
           {QStringLiteral("RECEBIDO"), 50, Qt::AlignRight, 10, true},
           {QStringLiteral("ATUALIZAD"), 50, Qt::AlignRight, 10, true}},
          25, 0, 270);
  for (const auto& l : ListaContas)
    TFrmImpressaoComprovConta::Desenhar(m, l.descricao, l.vencimento, l.original, l.recebido, l.atualizado);
  const double topoTotais = m.Y();
  m.Tracejado();
  m.RotuloValor(QStringLiteral("Total recebido"), Q(valorRecebido), 182, 12, true, 16);
  m.Linha({{QStringLiteral("Forma de pagamento"), 113, Qt::AlignLeft, 12}, {Q(forma), 0, Qt::AlignRight, 12}}, 16);
  m.CompletarBloco(topoTotais, 35);
  m.Tracejado();
  m.Texto(QStringLiteral("Recebido por:"), 11, false, Qt::AlignLeft | Qt::AlignTop, 35, false);
  m.Tracejado();
  m.Texto(Q("Assinatura: " + nome), 11, false, Qt::AlignLeft | Qt::AlignTop, 33);
  m.Tracejado();
  Rodape(m, 5, 45);

  texto_ = {nomeEmpresa, quitacao, impressao, nome, documento, endereco, fone, email, valorRecebido, forma};
  GerarImpressaoTexto(ListaContas);
}

// The receipt's tag text, from the page's texts and the receivables.
void TFrmImpressaoRecebimentoConta::GerarImpressaoTexto(const std::vector<detalhe_cobranca::ContaRecebida>& qr) {
  const auto& [nomeEmpresa, quitacao, impressao, nome, documento, endereco, fone, email, valorRecebido, forma] = texto_;
  const auto& e = Ctx.EmpresaImpressao;
  MmTexto.clear();
  TMemo& t = MmTexto;
  LinhasEmpresaCurta(t, e);
  t.insert(t.end(), {"</linha_simples>", "<n>Recibo de Pagamento</n>", "</linha_simples>"});
  colunas::AlinharTextoEsquerdaDireita(V(quitacao), impressao, "", "", t);
  t.push_back("</linha_simples>");
  if (!nome.empty() || !documento.empty()) {
    colunas::AlinharTextoEsquerdaDireita("Cliente:", V(nome), "", "", t);
    colunas::AlinharTextoEsquerdaDireita("Documento:", documento, "", "", t);
    colunas::AlinharTextoEsquerdaDireita("Endereco:", V(endereco), "", "", t);
    colunas::AlinharTextoEsquerdaDireita("Celular:", V(fone), "", "", t);
    colunas::AlinharTextoEsquerdaDireita("Email:", V(email), "", "", t);
  }
  t.insert(t.end(), {"</linha_simples>", "</ce><n>Contas recebidas</n>", "</linha_simples>",
                     "<n>" + colunas::CriarCabecalhoContasComprovRecebimentoConta() + "</n>"});
  for (const auto& l : qr)
    colunas::LinhaItemContas(V(l.descricao), l.vencimento, Valor(l.original), Valor(l.recebido), Valor(l.atualizado), t);
  t.push_back("</linha_simples>");
  colunas::AlinharTextoEsquerdaDireita("Total recebido:", valorRecebido, "<n>", "</n>", t);
  colunas::AlinharTextoEsquerdaDireita("Forma de pagamento:", V(forma), "", "", t);
  t.insert(t.end(), {"</linha_simples>", "Recebido por:", "", "", "</linha_simples>", "</ae>Assinatura:" + V(nomeEmpresa), "",
                     "", "</linha_simples>", "", kRodapeImpressao, "</corte_total>"});
  for (auto& l : t) l = kv::core::SubstituirCaracteresAcentuados(l);
}

}  // namespace kv::printing
