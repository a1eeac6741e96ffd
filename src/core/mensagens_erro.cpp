/*
 * Produces two texts from one caught exception: a Portuguese one for the operator and a raw one
 * for the log. A database error is first reduced to a category by its engine codes and the
 * category picks the message; other exceptions are told apart by their dynamic type. TratarFalha
 * joins the two paths, sending the raw cause to the exception log and returning the operator's
 * text. No state is kept between calls.
 */
#include "core/mensagens_erro.h"

#include "core/db/banco_ilegivel.h"

#include <ibase.h>

#include <filesystem>
#include <new>
#include <nlohmann/json.hpp>

#include "core/dm.h"
#include "core/registro_excecao.h"

namespace kv::core {

TFalhaBanco ClassificarFalhaBanco(const db::DbError& e) {
  // This test comes first: without codes every check below fails, and the layer's own text would
  // be replaced by the general one of Outra.
  if (e.Codes().empty()) return TFalhaBanco::DaCamada;
  // The detail codes decide before the primary one: an arithmetic exception names its kind second.
  if (e.HasCode(isc_string_truncation)) return TFalhaBanco::TextoLongo;
  // One error may carry several codes, and the first group that matches wins. The order of these
  // tests is therefore part of the result.
  for (long c : {isc_lock_conflict, isc_deadlock, isc_update_conflict, isc_lock_timeout})
    if (e.HasCode(c)) return TFalhaBanco::Conflito;
  for (long c : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_net_connect_err, isc_net_lookup_err,
                 isc_conn_lost, isc_lost_db_connection, isc_shutdown, isc_att_shutdown, isc_io_error})
    if (e.HasCode(c)) return TFalhaBanco::ConexaoPerdida;
  for (long c : {isc_unique_key_violation, isc_no_dup})
    if (e.HasCode(c)) return TFalhaBanco::Duplicado;
  if (e.HasCode(isc_foreign_key)) return TFalhaBanco::EmUso;
  // isc_arith_except alone is enough here. Codes {isc_arith_except, isc_string_truncation} have
  // already returned TextoLongo above; with this group first they would give Estouro.
  for (long c : {isc_arith_except, isc_exception_integer_overflow, isc_numeric_out_of_range,
                 isc_exception_float_overflow, isc_exception_integer_divide_by_zero,
                 isc_exception_float_divide_by_zero})
    if (e.HasCode(c)) return TFalhaBanco::Estouro;
  return TFalhaBanco::Outra;
}

std::string MensagemFalhaBanco(TFalhaBanco falha) {
  switch (falha) {
    case TFalhaBanco::Estouro:
      return "Valor fora do limite permitido. Confira a quantidade, o preço e o total informados.";
    case TFalhaBanco::TextoLongo:
      return "Texto maior que o tamanho permitido para o campo.";
    case TFalhaBanco::Conflito:
      return "O registro está sendo alterado em outro terminal ou pela sincronização. Aguarde um instante e "
             "tente novamente.";
    case TFalhaBanco::ConexaoPerdida:
      return "A conexão com o banco de dados foi perdida. Tente novamente; se persistir, reinicie o programa.";
    case TFalhaBanco::Duplicado:
      return "Já existe um registro com estes dados.";
    case TFalhaBanco::EmUso:
      return "O registro está em uso por outros cadastros e não pode ser alterado ou excluído.";
    // DaCamada gets the general text only when the category is passed directly; the DbError
    // overload returns what() before coming here.
    case TFalhaBanco::Outra:
    case TFalhaBanco::DaCamada:
      break;
  }
  return "Erro no banco de dados. Os detalhes foram registrados no log.";
}

std::string MensagemFalhaBanco(const db::DbError& e) {
  const TFalhaBanco falha = ClassificarFalhaBanco(e);
  if (falha == TFalhaBanco::DaCamada) return e.what();
  return MensagemFalhaBanco(falha);
}

std::string MensagemOperador(const std::exception& e) {
  // Specific types go before the general ones. TErroTransferencia and filesystem_error are
  // runtime_errors, and bad_alloc and the JSON exceptions are not, so a later test would either
  // show a library's text or give the "Erro inesperado" message.
  if (const auto* db = dynamic_cast<const db::DbError*>(&e)) return MensagemFalhaBanco(*db);
  if (dynamic_cast<const TErroTransferencia*>(&e)) return e.what();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Memória insuficiente para concluir a operação.";
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&e))
    return "Não foi possível acessar um arquivo necessário. Os detalhes foram registrados no log.";
  if (dynamic_cast<const nlohmann::json::exception*>(&e)) return "Dados em formato inválido.";
  // Library faults (std::out_of_range of a container, std::invalid_argument of std::stoi...) and other
  // non-runtime exceptions carry English texts; the program's own errors are runtime_errors.
  if (dynamic_cast<const std::logic_error*>(&e) || !dynamic_cast<const std::runtime_error*>(&e))
    return "Erro inesperado. Os detalhes foram registrados no log.";
  return e.what();
}

std::string CausaTecnica(const std::exception& e) {
  std::string causa = e.what();
  if (const auto* db = dynamic_cast<const db::DbError*>(&e)) {
    // Codes 1 and 2 append " [1,2]"; an error without codes gets no brackets.
    if (!db->Codes().empty()) {
      causa += " [";
      for (size_t i = 0; i < db->Codes().size(); ++i) causa += (i ? "," : "") + std::to_string(db->Codes()[i]);
      causa += "]";
    }
    if (!db->Sql().empty()) causa += " SQL: " + db->Sql();
    // BancoIlegivel is looked for inside the DbError branch, so its own cause comes after the
    // codes and the statement.
    if (const auto* ilegivel = dynamic_cast<const db::BancoIlegivel*>(&e); ilegivel && !ilegivel->Causa().empty())
      causa += ": " + ilegivel->Causa();
  } else if (const auto* t = dynamic_cast<const TErroTransferencia*>(&e)) {
    if (!t->Causa().empty()) causa += ": " + t->Causa();
  }
  return causa;
}

std::string TratarFalha(const std::exception& e, const std::string& funcao, const std::string& frame,
                        const std::string& contexto) {
  const std::string causa = CausaTecnica(e);
  try {
    // Writing the log may itself fail, for instance when the database is what broke. That second
    // failure is swallowed so that the operator still gets the message of the first.
    DM().RegistrarExcecao(NomeClasseExcecao(e) + ": " + causa, funcao, frame);
  } catch (...) {
  }
  const std::string texto = MensagemOperador(e);
  return contexto.empty() ? texto : contexto + "\r\n" + texto;
}

}  // namespace kv::core
