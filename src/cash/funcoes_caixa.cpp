/*
 * Runs the cash register operations one at a time. Each begins with Preparar, which notes the
 * register, the function and the entry and holds the automatic synchronisation, and ends with
 * Liberar. In between, a loading method gives what the screen shows, and a confirming method
 * parses the operator's text again, refuses what is not an amount and hands the figure to TCaixa.
 * The closing keeps its totals in fechamento_ from loading to confirming, so CarregarFechamento
 * has to run before SaldoAposRetirada or ConfirmarFechamento.
 */
#include "cash/funcoes_caixa.h"

#include <QRegularExpression>
#include <cmath>

#include "cash/fechamento_cego.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/valor_monetario.h"
#include "sale/arredondamento.h"
#include "sale/pendencias_inicio.h"

namespace kv::cash {

namespace {
constexpr const char* kUnidadeFuncoesCaixa = "frame.caixa.funcoes";
}

// Stricter than LerMoeda, since the pattern has no thousands dot: "1250,5" passes, while
// "1.250,00" fails here although the reader takes it.
bool TextoMoedaValido(const QString& texto) {
  static const QRegularExpression re(QStringLiteral("^[0-9]*(,[0-9]{0,2})?$"));
  if (!re.match(texto).hasMatch()) return false;
  // Half-typed texts ("", ",") are let through; anything more must be an amount the money reader
  // takes, so a number past the largest amount never gets in to be read as nothing.
  if (texto.isEmpty() || texto == QLatin1String(",")) return true;
  return core::LerValorMonetario(texto.toStdString()).Valido;
}

// The 0 is ambiguous: it stands for "0,00" and for refused text alike. Where the difference
// matters, ask RecusaTextoMoeda first, as RecusaValor and ConfirmarFechamento do.
double LerMoeda(const QString& texto) {
  const core::TValorDigitado lido = core::LerValorMonetario(texto.toStdString());
  return lido.Valido ? lido.Valor : 0;
}

// Asks the same reader as LerMoeda, so no refusal here means that LerMoeda's figure is the typed
// amount and not its fallback 0.
std::optional<QString> RecusaTextoMoeda(const QString& texto) {
  const core::TValorDigitado lido = core::LerValorMonetario(texto.toStdString());
  if (lido.Valido) return std::nullopt;
  return QString::fromStdString(lido.Mensagem);
}

QString FormatarMoeda(double valor) {
  return QString::fromStdString(core::FormatFloat("###,###,###,##0.00", valor));
}

// ctx and caixa are kept by reference and must outlive this object. The hooks are kept by value,
// and the destructor may still call one, so what they capture has to be alive then too.
TFuncoesCaixa::TFuncoesCaixa(sale::ContextoVenda& ctx, sale::TCaixa& caixa, TServicosCaixa servicos)
    : ctx_(ctx), caixa_(caixa), servicos_(std::move(servicos)) {}

TFuncoesCaixa::~TFuncoesCaixa() { Liberar(); }

void TFuncoesCaixa::Preparar(const QString& caixaIdpk, sale::TFuncaoCaixa funcao, const QString& lancamentoIdpk) {
  // Only the first Preparar of a run calls the hook. A second one without Liberar in between
  // changes the operation but does not hold twice, so a single Liberar is enough.
  if (!suspensa_ && servicos_.PermitirSincronizacaoAutomatica) servicos_.PermitirSincronizacaoAutomatica(false);
  suspensa_ = true;
  caixaIdpk_ = caixaIdpk;
  funcao_ = funcao;
  lancamentoIdpk_ = lancamentoIdpk;
}

void TFuncoesCaixa::Liberar() {
  if (!suspensa_) return;
  // Cleared before the hook runs, so a Liberar called from within the hook returns at the test
  // above and the permission is given back once.
  suspensa_ = false;
  if (servicos_.PermitirSincronizacaoAutomatica) servicos_.PermitirSincronizacaoAutomatica(true);
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

TFuncoesCaixa::TAbertura TFuncoesCaixa::PrepararAbertura() {
  // The defaults ("0,00", no description) are the answer when the option is off or no closed
  // register is found.
  TAbertura a;
  if (ctx_.GetValueByProperty(QStringLiteral("buscar_saldo_anterior_caixa")) == QLatin1String("S")) {
    try {
      std::optional<sale::TCaixaFechado> anterior;
      const double saldo = caixa_.BuscarSaldoAnterior(&anterior);
      // The optional, not the amount, tells whether there was an earlier register: one closed with
      // 0 is still proposed and described.
      if (anterior) {
        a.SaldoProposto = FormatarMoeda(saldo);
        a.DescricaoSaldoAnterior =
            QStringLiteral("Saldo anterior ") +
            QString::fromStdString(core::FormatFloat("R$###,###,###,##0.00", saldo)) +
            QStringLiteral(" do caixa número ") + QString::number(anterior->Numero) + QStringLiteral(" fechado em ") +
            anterior->DataFechamento.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
      }
    } catch (const std::exception& e) {
      // A failed lookup is logged and not passed on, so the operator can still open a register by
      // typing the balance.
      ctx_.Registrar(e, "PrepararAberturaCaixa", kUnidadeFuncoesCaixa);
    }
  }
  // The lock needs a supervisor password to be set as well, because the supervisor is the one who
  // lifts it; without a password the field stays free.
  a.SaldoBloqueado = !ctx_.GetValueByProperty(QStringLiteral("senha_supervisor")).isEmpty() &&
                     ctx_.GetValueByProperty(QStringLiteral("editar_valor_abertura_caixa")) == QLatin1String("S");
  return a;
}

namespace {
// The opening balance as typed or proposed: blank is 0; a register closed below zero proposes its
// negative balance, which is the drawer's real starting point.
core::TValorDigitado LerSaldoInicial(const QString& texto) {
  if (texto.trimmed().isEmpty()) {
    core::TValorDigitado zero;
    zero.Valido = true;
    return zero;
  }
  // The true admits a negative amount. LerMoeda and RecusaTextoMoeda call the reader without it,
  // so this is the one field that takes a minus sign.
  return core::LerValorMonetario(texto.trimmed().toStdString(), true);
}
}  // namespace

// Parses through the same helper as ConfirmarAbertura, so a text accepted here is not refused for
// its format on confirming.
std::optional<QString> TFuncoesCaixa::RecusaSaldoInicial(const QString& textoSaldo) {
  const core::TValorDigitado lido = LerSaldoInicial(textoSaldo);
  if (lido.Valido) return std::nullopt;
  return QString::fromStdString(lido.Mensagem);
}

bool TFuncoesCaixa::ConfirmarAbertura(const QDateTime& data, const QString& textoSaldo) {
  const core::TValorDigitado saldo = LerSaldoInicial(textoSaldo);
  if (!saldo.Valido) {
    ctx_.Aviso(QString::fromStdString(saldo.Mensagem), "aviso", 5);
    return false;
  }
  AtualizarExibicao = true;
  // A refusal (a register already open) is told by the domain; nothing is posted then. The register
  // and its opening line commit together.
  if (!caixa_.AbrirNovoCaixa(data, saldo.Valor)) return false;
  // Sales whose NFC-e was authorised but that could not be finished without a register are finished
  // now, into this one.
  const sale::TPendenciasInicio pendencias = sale::ConcluirPendenciasInicio(ctx_, caixa_);
  // Silent when there was nothing to finish. One sale still pending is enough to turn the notice
  // into a warning: three finished and one pending shows "aviso", not "sucesso".
  if (!pendencias.Concluidas.empty() || !pendencias.Pendentes.empty())
    ctx_.Aviso(sale::TextoPendenciasInicio(pendencias), pendencias.Pendentes.empty() ? "sucesso" : "aviso", 10);
  // Comes last, so the drawer opens only once the register is open. The closing reads the same
  // option.
  if (ctx_.GetValueByProperty(QStringLiteral("abrir_gaveta_abertura_fechamento_caixa")) == QLatin1String("S") &&
      servicos_.AbrirGaveta)
    servicos_.AbrirGaveta();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Withdrawal and top-up
// ---------------------------------------------------------------------------------------------

QString TFuncoesCaixa::TituloLancamento(sale::TTipoLancamentoCaixa tipo) {
  switch (tipo) {
    case sale::TTipoLancamentoCaixa::tcSangria: return QStringLiteral("Lançamento de sangria");
    case sale::TTipoLancamentoCaixa::tcSuprimento: return QStringLiteral("Lançamento de suprimento");
    case sale::TTipoLancamentoCaixa::tcAbertura: return QStringLiteral("Lançamento de abertura");
    // Other types have no title here; the caller gets an empty string.
    default: return {};
  }
}

TFuncoesCaixa::TLancamento TFuncoesCaixa::CarregarLancamento() {
  TLancamento l;
  // With no register loaded the number stays blank instead of showing a formatted zero.
  l.NumeroCaixa = caixa_.Idpk.isEmpty() ? QString() : NumeroCaixaTexto(caixa_.Numero);
  l.Editando = funcao_ == sale::TFuncaoCaixa::fcEdicaoLancamento;
  l.Titulo = TituloLancamento(l.Tipo);
  if (!l.Editando) {
    // A new entry has no row to look up, so it counts as found and keeps the defaults, type
    // withdrawal included. Encontrado stays false for an edit whose id is blank or matches no row.
    l.Encontrado = true;
    return l;
  }
  if (lancamentoIdpk_.trimmed().isEmpty()) return l;
  try {
    auto q = ctx_.Ler("select * from financeiro_conta_lancamento where fcl_idpk = :id",
                      {{"id", sale::IdOuNulo(lancamentoIdpk_)}});
    if (q->IsEmpty()) return l;
    l.Encontrado = true;
    // A withdrawal is stored negative but the value field takes no sign, so -50 is shown as
    // "50,00"; the type carries the direction back to the domain on confirming.
    l.Valor = FormatarMoeda(std::abs(q->FieldByName("fcl_valor").AsFloat()));
    l.Observacao = sale::Texto(*q, "fcl_observacao");
    const QString d = sale::Texto(*q, "fcl_descricao");
    // The type comes from the exact description. Whatever is neither "Sangria" nor "Suprimento" is
    // treated as the opening entry.
    l.Tipo = d == QLatin1String("Sangria")      ? sale::TTipoLancamentoCaixa::tcSangria
             : d == QLatin1String("Suprimento") ? sale::TTipoLancamentoCaixa::tcSuprimento
                                                : sale::TTipoLancamentoCaixa::tcAbertura;
    // Replaces the title set above, now that the real type is known: "Edição do lançamento de
    // sangria".
    l.Titulo = QStringLiteral("Edição do ") + TituloLancamento(l.Tipo).toLower();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarDadosLancamento", kUnidadeFuncoesCaixa);
  }
  return l;
}

// Blank text is tested before the reader, so it gets the same message as a zero. "0,00" parses and
// is stopped by the last test.
std::optional<QString> TFuncoesCaixa::RecusaValor(const QString& texto) {
  if (texto.trimmed().isEmpty()) return QStringLiteral("É necessário informar um valor a ser lançado!");
  if (const auto recusa = RecusaTextoMoeda(texto)) return recusa;
  if (!(LerMoeda(texto) > 0)) return QStringLiteral("É necessário informar um valor a ser lançado!");
  return std::nullopt;
}

QString TFuncoesCaixa::ConfirmarLancamento(sale::TTipoLancamentoCaixa tipo, const QString& textoValor,
                                           const QString& observacao) {
  // Refuses without a message; the caller has to show RecusaValor's text itself.
  if (RecusaValor(textoValor)) return {};
  const double valor = LerMoeda(textoValor);
  const QString obs = observacao.trimmed();
  // The amount is passed positive together with its type in both cases. The function and the entry
  // id are those given to Preparar.
  const QString id = funcao_ == sale::TFuncaoCaixa::fcEdicaoLancamento
                         ? caixa_.EditarLancamento(tipo, valor, obs, lancamentoIdpk_)
                         : caixa_.LancarMovimento(tipo, valor, obs);
  if (!id.isEmpty() &&
      ctx_.GetValueByProperty(QStringLiteral("abrir_gaveta_sangria_suprimento_caixa")) == QLatin1String("S") &&
      servicos_.AbrirGaveta)
    servicos_.AbrirGaveta();
  if (id.isEmpty()) AtualizarExibicao = true;
  return id;
}

// ---------------------------------------------------------------------------------------------
// Ordinary closing
// ---------------------------------------------------------------------------------------------

TFuncoesCaixa::TFechamento TFuncoesCaixa::CarregarFechamento() {
  // Emptied first, so a failed read cannot leave the figures of a previously loaded register in
  // place.
  fechamento_ = {};
  // The drawer opens first, while the panel's figures are read.
  if (ctx_.GetValueByProperty(QStringLiteral("abrir_gaveta_abertura_fechamento_caixa")) == QLatin1String("S") &&
      servicos_.AbrirGaveta)
    servicos_.AbrirGaveta();
  try {
    // The outer join keeps the register's row even when its operator has no usuario row.
    auto q = ctx_.Ler(
        "select cai_numero, cai_data, usu_nome from caixa left outer join usuario on cai_operador_idpk = usu_idpk "
        "where cai_idpk = :id",
        {{"id", db::Value(caixaIdpk_)}});
    if (!q->IsEmpty()) {
      fechamento_.Numero = QStringLiteral("Caixa ") + NumeroCaixaTexto(q->FieldByName("cai_numero").AsLargeInt());
      fechamento_.Data = q->FieldByName("cai_data").AsDate().toString(QStringLiteral("dd/MM/yyyy"));
      fechamento_.Operador = QStringLiteral("Operador: ") + sale::Texto(*q, "usu_nome");
    }
    fechamento_.Totais = CalcularTotaisCaixa(ctx_, caixaIdpk_);
    // Must follow the line above, whose assignment replaces the whole Totais and would discard
    // bonuses loaded earlier.
    CarregarBonificacoesCaixa(ctx_, caixaIdpk_, fechamento_.Totais);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarDadosFechamentoCaixa", kUnidadeFuncoesCaixa);
  }
  // A closing interrupted by an older version left its withdrawal posted: the operator must not
  // take it again (the totals already count it under "Fechamentos anteriores").
  if (const auto aviso = AvisoFechamentoInterrompido(caixaIdpk_)) ctx_.Aviso(*aviso, "aviso", 12);
  return fechamento_;
}

// An expected 350,00 and a withdrawal of "100,00" leave 250. A withdrawal above the balance is not
// stopped here: 80,00 less "100,00" gives -20. Text the reader refuses counts as 0 and leaves the
// full balance.
double TFuncoesCaixa::SaldoAposRetirada(const QString& textoRetirada) const {
  return sale::Arredondar2(fechamento_.Totais.SaldoEsperado() - LerMoeda(textoRetirada));
}

bool TFuncoesCaixa::ConfirmarFechamento(const QString& textoRetirada) {
  // A blank withdrawal is none (0); only a text that is not an amount is refused.
  if (const auto recusa = RecusaTextoMoeda(textoRetirada); recusa && !textoRetirada.trimmed().isEmpty()) {
    ctx_.Aviso(*recusa, "aviso", 5);
    return false;
  }
  const double retirada = LerMoeda(textoRetirada);
  // Uses the method behind the figure on screen, with the totals read by CarregarFechamento, so
  // the register closes with the remainder the operator saw.
  const double restante = SaldoAposRetirada(textoRetirada);
  // The handler for ECaixaNaoAberto has to stay ahead of the general one, or a register that is
  // already closed would be reported as a failed closing.
  try {
    // The remainder goes first and the withdrawal second; both are doubles, so swapping them would
    // compile unnoticed.
    caixa_.FecharCaixa(restante, retirada, QString(), caixaIdpk_);
  } catch (const sale::ECaixaNaoAberto&) {
    // Closed already (another tap, another screen): the domain refuses the closing line and the
    // closing with its own warnings, changes nothing, and the overlay goes on to the printouts.
    ctx_.Aviso(QStringLiteral("Não existe caixa aberto, não é possível efetuar lançamento!"), "aviso", 6);
    ctx_.Aviso(QStringLiteral("Não existe caixa aberto!"), "aviso", 6);
    AtualizarExibicao = true;
    return true;
  } catch (const std::exception& e) {
    // Logged by the register under "FecharCaixa".
    ctx_.Aviso(MensagemFalhaFechamento(e), "erro", 8);
    return false;
  }
  AtualizarExibicao = true;
  return true;
}

// Tests the dynamic type so that a caller with one general catch still gets the right text.
// ConfirmarFechamento catches that type earlier and gets the general message.
QString MensagemFalhaFechamento(const std::exception& e) {
  // The domain's own refusal is already in the operator's words; an engine failure is not.
  if (dynamic_cast<const sale::ECaixaNaoAberto*>(&e) != nullptr)
    return QStringLiteral("Não existe caixa aberto!");
  // This promise holds because the closing line and the closing share one transaction; do not use
  // it for steps that commit separately.
  return QStringLiteral("Não foi possível fechar o caixa. Nada foi lançado e o caixa continua aberto; tente novamente.");
}

std::optional<QString> TFuncoesCaixa::AvisoFechamentoInterrompido(const QString& caixaIdpk) {
  return sale::AvisoFechamentoInterrompido(ctx_, caixa_, caixaIdpk);
}

bool TFuncoesCaixa::TemFechamentoCego(const QString& caixaIdpk) {
  try {
    auto q = ctx_.Ler("select cai_fechamento_cego from caixa where cai_idpk = :id", {{"id", db::Value(caixaIdpk)}});
    // A missing register and a blank field both count as no blind closing.
    return !q->IsEmpty() && !sale::Texto(*q, "cai_fechamento_cego").trimmed().isEmpty();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "MontarDocumento", kUnidadeFuncoesCaixa);
    // After a failed read the caller goes on as for an ordinary closing.
    return false;
  }
}

}  // namespace kv::cash
