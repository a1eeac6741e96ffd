#include "sync/mescla_registro.h"

#include <stdexcept>

#include "core/dataset_json.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/resource_json.h"

namespace kv::sync {

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The text of a scalar member; false for objects and arrays.
bool TextoEscalar(const Json& v, std::string& out) { return core::JsonValorComoTexto(v, out); }

}  // namespace

void PreencherCamposComJson(db::RecordEditor& editor, const Json& registro) {
  if (!registro.is_object()) return;
  using db::FieldKind;
  for (auto it = registro.begin(); it != registro.end(); ++it) {
    const std::string& nome = it.key();
    if (!editor.HasField(nome)) continue;
    const Json& v = it.value();
    if (v.is_null()) {
      editor.Clear(nome);
      continue;
    }
    const FieldKind k = editor.Kind(nome);
    try {
      if (v.is_object() || v.is_array()) {
        if (k == FieldKind::String || k == FieldKind::Memo || k == FieldKind::Blob || k == FieldKind::Unknown)
          editor.Set(nome, core::JsonTextoParametro(v));
        continue;
      }
      std::string texto;
      TextoEscalar(v, texto);
      switch (k) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
        case FieldKind::LargeInt: {
          long long n = 0;
          if (v.is_number_integer()) editor.Set(nome, v.get<long long>());
          else if (v.is_number()) editor.Set(nome, static_cast<long long>(v.get<double>()));
          else if (v.is_boolean()) editor.Set(nome, v.get<bool>() ? 1 : 0);
          else if (core::TryStrToInt64(Trim(texto), n)) editor.Set(nome, n);
          break;
        }
        case FieldKind::Float:
        case FieldKind::Bcd: {
          double d = 0;
          if (v.is_number()) editor.Set(nome, v.get<double>());
          else if (core::TryStrToFloatBR(Trim(texto), d)) editor.Set(nome, d);
          break;
        }
        case FieldKind::Date: {
          QDate d;
          editor.Set(nome, core::TryStrToDateBR(Trim(texto), d) ? d : core::DataZero());
          break;
        }
        case FieldKind::DateTime: {
          QDateTime d;
          editor.Set(nome, core::TryStrToDateTimeBR(Trim(texto), d) ? d : core::DataHoraZero());
          break;
        }
        case FieldKind::Time: {
          QTime t;
          if (core::TryStrToTimeBR(Trim(texto), t)) editor.Set(nome, t);
          break;
        }
        case FieldKind::Boolean:
          editor.Set(nome, v.is_boolean() ? v.get<bool>() : (texto == "1" || texto == "S" || texto == "true"));
          break;
        case FieldKind::Memo:
        case FieldKind::Blob:
          editor.Set(nome, core::RemoverCaracteresNulos(texto));
          break;
        default:
          editor.Set(nome, texto);
      }
    } catch (...) {
      // A value that cannot be converted leaves its field as it was.
    }
  }
}

db::Value ValorChave(const Json* valor, const std::string& tabela) {
  std::string texto;
  if (!valor || !core::JsonValorComoTexto(*valor, texto) || Trim(texto).empty())
    throw std::runtime_error("Registro de " + tabela + " sem chave.");
  if (valor->is_number_integer()) return db::Value(valor->get<long long>());
  long long n = 0;
  if (core::TryStrToInt64(Trim(texto), n)) return db::Value(n);
  return db::Value(texto);
}

TMesclaRegistro::TMesclaRegistro(db::Connection& conexao, db::Transaction* transacao, const std::string& tabela,
                                 const std::string& chave)
    : FEditor(conexao, transacao, tabela), FTabela(tabela), FChave(chave) {}

bool TMesclaRegistro::Carregar(const db::Value& chave) { return FEditor.Load({{FChave, chave}}); }

bool TMesclaRegistro::Mesclar(const Json& registro, const std::function<void(db::RecordEditor&)>& ajustar) {
  const Json* v = registro.is_object() && registro.contains(FChave) ? &registro[FChave] : nullptr;
  return MesclarPorChave(ValorChave(v, FTabela), registro, ajustar);
}

bool TMesclaRegistro::MesclarPorChave(const db::Value& chave, const Json& registro,
                                      const std::function<void(db::RecordEditor&)>& ajustar) {
  const bool existe = Carregar(chave);
  if (existe) FEditor.Edit();
  else FEditor.Append();
  PreencherCamposComJson(FEditor, registro);
  if (!existe && !FEditor.Assigned(FChave)) FEditor.Set(FChave, chave);
  if (ajustar) ajustar(FEditor);
  FEditor.Post();
  return existe;
}

}  // namespace kv::sync
