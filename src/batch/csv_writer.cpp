// The CSV format (RFC 4180, CRLF line ends): a header, then one record per
// file, or with --compare one per candidate model. Both are made from a table
// of columns, so a column is one entry: its header and its cell.

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

#include "batch/fit_warnings.hpp"
#include "batch/polish.hpp"
#include "batch/result_text.hpp"
#include "batch/result_writer.hpp"
#include "record/model_catalogue.hpp"

namespace orvelant::batch {
namespace {

// Every model's parameters have their columns.
constexpr auto kCsvParameters = static_cast<std::size_t>(kMostParameters);

// header_of and record_of walk the same vector, so inserting or moving an entry shifts heading and
// values together. Neither of them quotes anything: text that may hold a comma, a quote or a line
// break has to leave name or cell already passed through csv_field.
template <class Row>
struct Column {
  std::string name;
  // Not called for a refused record unless refused_too is set, so a cell without that flag may
  // read things that exist just for a fitted or compared row.
  std::function<std::string(const Row&)> cell;
  // A refused file's record holds only these; the other cells are empty.
  bool refused_too = false;
};

// The comma depends on h being empty, not on an index, so the first column needs a non-empty name.
// Columns a and b give "a,b" and the line end.
template <class Row>
std::string header_of(const std::vector<Column<Row>>& columns) {
  std::string h;
  for (const Column<Row>& c : columns) h += (h.empty() ? "" : ",") + c.name;
  return h + "\r\n";
}

// A refused record keeps the commas of the cells it skips, so it has as many fields as the header.
// With three columns of which the first and last are refused_too, the line is "x,,z".
template <class Row>
std::string record_of(const std::vector<Column<Row>>& columns, const Row& row, bool refused) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Decided by the index and not by whether line is empty: an empty first cell must still hold
    // its place.
    if (i) line += ',';
    if (!refused || columns[i].refused_too) line += columns[i].cell(row);
  }
  return line + "\r\n";
}

// Turns the zero-based index into the one-based number of the heading: 0 gives p1.
std::string pname(std::size_t k) { return "p" + std::to_string(k + 1); }

// A file's own fit.
using FileColumns = std::vector<Column<FileOutcome>>;

// Adds four columns for each parameter. The count comes from the writer and may exceed what a
// given fit has; cells past the end of its params stay empty, so models of different sizes share
// one table. The limits are the value minus and plus clpar: 5 with a clpar of 0.5 gives 4.5 and
// 5.5.
void add_parameter_columns(FileColumns& columns, std::size_t parameters) {
  for (std::size_t k = 0; k < parameters; ++k) {
    // Captured by value, here and in the cells below, because the cells are called long after this
    // loop has ended.
    auto shown = [k](const FileOutcome& o) { return k < o.result.fit.params.size(); };
    // Builds on shown, so separ and clpar are not indexed past the fit's parameters. After an
    // abandoned error analysis the value is still written, and its error and limits are empty.
    auto errors = [k, shown](const FileOutcome& o) { return shown(o) && !o.result.errors.abandoned; };
    columns.push_back({pname(k), [k, shown](const FileOutcome& o) {
                         return shown(o) ? csv_number(o.result.fit.params[k]) : "";
                       }});
    columns.push_back({pname(k) + "_se", [k, errors](const FileOutcome& o) {
                         return errors(o) ? csv_number(o.result.errors.separ[k]) : "";
                       }});
    columns.push_back({pname(k) + "_lo", [k, errors](const FileOutcome& o) {
                         return errors(o) ? csv_number(o.result.fit.params[k] - o.result.errors.clpar[k]) : "";
                       }});
    columns.push_back({pname(k) + "_hi", [k, errors](const FileOutcome& o) {
                         return errors(o) ? csv_number(o.result.fit.params[k] + o.result.errors.clpar[k]) : "";
                       }});
  }
}

// Null stands for three cases alike: no profile was made, the parameter lies beyond the profiled
// ones, or the side's kind is None. Otherwise the pointer leads into the outcome's own profile and
// is good no longer than that.
const ProfileSide* profiled_side(const FileOutcome& o, std::size_t k, bool upper) {
  if (!o.profile || k >= o.profile->params.size()) return nullptr;
  const ProfileSide& side = upper ? o.profile->params[k].hi : o.profile->params[k].lo;
  return side.kind == SideKind::None ? nullptr : &side;
}

// The limit; empty for an open side (its own column says so), a failed one
// or one not profiled, so that the column holds only numbers.
std::string profile_cell(const FileOutcome& o, std::size_t k, bool upper) {
  const ProfileSide* side = profiled_side(o, k, upper);
  return side && has_limit(*side) ? csv_number(side->value) : "";
}

// 1 for an open side, 0 for a profiled one that is not; empty when not profiled.
std::string open_cell(const FileOutcome& o, std::size_t k, bool upper) {
  const ProfileSide* side = profiled_side(o, k, upper);
  if (!side) return "";
  return is_open(*side) ? "1" : "0";
}

// Joins first and quotes once, so that several lines stay one field: "a" and "b" become "a; b".
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += (s.empty() ? "" : "; ") + line;
  return csv_field(s);
}

// The value of a group column, empty for a data file or another table's group.
std::string group_cell(const std::vector<std::pair<std::string, std::string>>& group, const std::string& name) {
  for (const auto& [column, value] : group) {
    if (column == name) return csv_field(value);
  }
  return "";
}

// One column per group column after the file's, headed by its name.
template <class Row, class Group>
void add_group_columns(std::vector<Column<Row>>& columns, const std::vector<std::string>& by, Group group) {
  // Inserting at 1 + k keeps the order of by and moves the other columns right: by of a and b
  // gives file, a, b, model. The vector must already hold its first column, but the call may come
  // before or after the rest are added.
  for (std::size_t k = 0; k < by.size(); ++k) {
    const std::string name = by[k];
    // The closing true keeps the group's values in a refused record, so it can still be told which
    // group was refused. The name is copied into the cell, which outlives this loop.
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(1 + k),
                   {csv_field(name), [name, group](const Row& r) { return group_cell(group(r), name); }, true});
  }
}

// kcat, kcat/Km and Ki, each with its standard error; Ki with its mechanism.
void add_derived_columns(FileColumns& columns) {
  // These keys must match the ones derived_values sets. They are looked up by key and not by
  // position, because derived_values leaves out what it can't work out; a quantity left out gives
  // empty cells.
  for (const char* key : {"kcat", "kcat_km", "ki"}) {
    const std::string k(key);
    auto of = [k](const FileOutcome& o) -> const DerivedValue* {
      for (const DerivedValue& d : o.derived) {
        if (d.key == k) return &d;
      }
      return nullptr;
    };
    columns.push_back({k, [of](const FileOutcome& o) {
                         const DerivedValue* d = of(o);
                         return d ? csv_number(d->estimate.value) : "";
                       }});
    columns.push_back({k + "_se", [of](const FileOutcome& o) {
                         const DerivedValue* d = of(o);
                         // A non-null d says that the quantity exists, not that it has an error:
                         // the standard error is NaN when the fit's error analysis gave none.
                         return d ? csv_number(d->estimate.se) : "";
                       }});
    if (k == "ki") {
      columns.push_back({"ki_basis", [of](const FileOutcome& o) {
                           const DerivedValue* d = of(o);
                           return d ? csv_field(d->basis) : "";
                         }});
    }
  }
}

// Builds the table for a file's own fit. The order of the calls below is the order of the columns,
// apart from the group columns, which go in after the first.
FileColumns file_columns(const std::vector<std::string>& by, std::size_t parameters, bool derived) {
  FileColumns c{
      {"file", [](const FileOutcome& o) { return csv_field(o.name); }, true},
      {"model", [](const FileOutcome& o) { return csv_field(model_key(o.read)); }},
      {"model_name", [](const FileOutcome& o) { return csv_field(model_title(o.read)); }},
      {"rows", [](const FileOutcome& o) { return std::to_string(o.read.rows.size()); }},
      {"parameters", [](const FileOutcome& o) { return std::to_string(o.read.nparam); }},
      {"status", [](const FileOutcome& o) { return std::string(o.fitted ? "fitted" : "refused"); }, true},
      {"ending", [](const FileOutcome& o) { return reported_ending(o.result); }},
      {"ssr", [](const FileOutcome& o) { return csv_number(o.result.stats.ssr); }},
      {"r_squared", [](const FileOutcome& o) { return csv_number(o.result.stats.rsq); }},
      {"std_error", [](const FileOutcome& o) { return csv_number(o.result.stats.stderror); }},
      {"aicc", [](const FileOutcome& o) { return csv_number(o.result.stats.aicc); }},
      {"masked", [](const FileOutcome& o) { return std::to_string(o.result.errors.masked); }},
  };
  // The return type makes this hand back a reference; with a plain auto the whole group would be
  // copied for each cell.
  add_group_columns(c, by, [](const FileOutcome& o) -> const auto& { return o.group; });
  add_parameter_columns(c, parameters);
  if (derived) add_derived_columns(c);
  // A second pass over the parameters, so the profile columns follow the whole p1 to last block
  // and the derived ones, rather than standing beside their own parameter.
  for (std::size_t k = 0; k < parameters; ++k) {
    c.push_back({pname(k) + "_profile_lo", [k](const FileOutcome& o) { return profile_cell(o, k, false); }});
    c.push_back({pname(k) + "_profile_hi", [k](const FileOutcome& o) { return profile_cell(o, k, true); }});
    c.push_back({pname(k) + "_profile_lo_open", [k](const FileOutcome& o) { return open_cell(o, k, false); }});
    c.push_back({pname(k) + "_profile_hi_open", [k](const FileOutcome& o) { return open_cell(o, k, true); }});
  }
  c.push_back({"warnings", [](const FileOutcome& o) { return joined(fit_warnings(o)); }});
  c.push_back({"message", [](const FileOutcome& o) { return o.fitted ? "" : csv_field(o.message); }, true});
  return c;
}

// One candidate of a comparison; none for a refused file.
struct CandidateRow {
  // Borrowed: the comparison must outlive the row, which render builds just for one call of
  // record_of.
  const Comparison& cmp;
  // Null goes together with refused being true in record_of. The cells without refused_too
  // therefore use it unchecked, and a column that is given that flag must not touch it.
  const CandidateFit* c;
};
using CandidateColumns = std::vector<Column<CandidateRow>>;

bool has_errors(const CandidateFit& c) { return c.fitted && !c.result.errors.abandoned; }

// The nested test in which the candidate is the simpler model, when computed.
const NestedTest* computed_test(const CandidateRow& r) {
  // A test that is absent and one that was not computed both become null, which leaves f, df1, df2
  // and p_value empty.
  const NestedTest* t = r.cmp.test_of(r.c->model);
  return t && t->computed ? t : nullptr;
}

// Builds the table for --compare. The wrappers fitted, ranked and tested each take a cell function
// and return one that gives an empty cell where its condition fails, so the entries need no checks
// of their own.
CandidateColumns candidate_columns(const std::vector<std::string>& by) {
  auto fitted = [](auto cell) {
    return [cell](const CandidateRow& r) { return r.c->fitted ? cell(*r.c) : std::string(); };
  };
  // Narrower than fitted: a candidate that was fitted but not ranked keeps its ssr and aicc, while
  // delta_aicc and weight stay empty.
  auto ranked = [](auto cell) {
    return [cell](const CandidateRow& r) { return r.c->ranked ? cell(*r.c) : std::string(); };
  };
  auto tested = [](auto cell) {
    return [cell](const CandidateRow& r) {
      const NestedTest* t = computed_test(r);
      return t ? cell(*t) : std::string();
    };
  };
  CandidateColumns c{
      {"file", [](const CandidateRow& r) { return csv_field(r.cmp.name); }, true},
      {"candidate", [](const CandidateRow& r) { return csv_field(candidate_label(*r.c)); }},
      {"candidate_name", [](const CandidateRow& r) { return csv_field(candidate_title(*r.c)); }},
      {"own", [](const CandidateRow& r) { return std::string(r.c->own ? "1" : "0"); }},
      {"k", [](const CandidateRow& r) { return std::to_string(r.c->k); }},
      {"ending", fitted([](const CandidateFit& f) { return reported_ending(f.result); })},
      {"ssr", fitted([](const CandidateFit& f) { return csv_number(f.result.stats.ssr); })},
      {"aicc", fitted([](const CandidateFit& f) { return csv_number(f.result.stats.aicc); })},
      {"delta_aicc", ranked([](const CandidateFit& f) { return csv_number(f.delta_aicc); })},
      {"weight", ranked([](const CandidateFit& f) { return csv_number(f.weight); })},
      {"f", tested([](const NestedTest& t) { return csv_number(t.f); })},
      {"df1", tested([](const NestedTest& t) { return std::to_string(t.df1); })},
      {"df2", tested([](const NestedTest& t) { return std::to_string(t.df2); })},
      // Empty where the larger model did not reach its minimum: there is no p to give.
      {"p_value", tested([](const NestedTest& t) { return t.not_at_minimum ? std::string() : csv_number(t.p_value); })},
      {"approximate",
       [](const CandidateRow& r) {
         // Asks test_of directly instead of computed_test, so a test that was not computed still
         // shows its 0 or 1 here beside an empty f.
         const NestedTest* t = r.cmp.test_of(r.c->model);
         return t ? std::string(t->approximate ? "1" : "0") : std::string();
       }},
  };
  for (std::size_t k = 0; k < kCsvParameters; ++k) {
    auto shown = [k](const CandidateFit& f) { return f.fitted && k < static_cast<std::size_t>(f.k); };
    c.push_back({pname(k), [k, shown](const CandidateRow& r) {
                   return shown(*r.c) ? csv_number(r.c->result.fit.params[k]) : "";
                 }});
    c.push_back({pname(k) + "_se", [k, shown](const CandidateRow& r) {
                   // Two conditions, because a fitted candidate whose error analysis was abandoned
                   // still shows its parameter values.
                   return shown(*r.c) && has_errors(*r.c) ? csv_number(r.c->result.errors.separ[k]) : "";
                 }});
  }
  c.push_back({"ranked", fitted([](const CandidateFit& f) { return std::string(f.ranked ? "1" : "0"); })});
  c.push_back({"warnings", [](const CandidateRow& r) {
                 // A copy, since the reasons are put in front of the candidate's own warnings. The
                 // second insert lands before the first, so a candidate with both reads "not
                 // fitted: ...; not ranked: ...; " and then the warnings.
                 std::vector<std::string> w = r.c->warnings;
                 if (!r.c->not_ranked.empty()) w.insert(w.begin(), "not ranked: " + r.c->not_ranked);
                 if (!r.c->fitted) w.insert(w.begin(), "not fitted: " + r.c->message);
                 return joined(w);
               }});
  c.push_back({"verdict",
               [](const CandidateRow& r) {
                 // The verdict belongs to the comparison as a whole, so it is repeated on the
                 // record of each candidate. For a refused file this field carries the reason.
                 return csv_field(r.cmp.compared ? r.cmp.verdict.text : "refused: " + r.cmp.message);
               },
               true});
  c.push_back({"verdict_remarks", [](const CandidateRow& r) { return joined(r.cmp.verdict.remarks); }});
  add_group_columns(c, by, [](const CandidateRow& r) -> const auto& { return r.cmp.group; });
  return c;
}

// A general fit: one record per data set, its parameters (the shared ones
// repeated), then the totals and the test of sharing.
struct SetRow {
  const GeneralResult& r;
  // Index into r.sets. A refused fit is written with 0 here, whether or not it has any sets.
  int set;
  const CandidateFit* candidate = nullptr;  // with --compare: the fit's place in the ranking
  const Comparison* ranking = nullptr;
};
using SetColumns = std::vector<Column<SetRow>>;

// Builds the table for general fits. With compare the ranking's columns are appended at the end,
// so the ones before them keep their places with or without it.
SetColumns set_columns(bool compare) {
  SetColumns c;
  c.push_back({"fit", [](const SetRow& s) { return csv_field(s.r.name); }, true});
  c.push_back({"data_set", [](const SetRow& s) {
                 // The range check matters for a refused fit: this cell is called for it too, with
                 // set 0, and its list of sets may be empty.
                 return s.set < static_cast<int>(s.r.sets.size()) ? csv_field(s.r.sets[static_cast<std::size_t>(s.set)]) : "";
               }, true});
  c.push_back({"status", [](const SetRow& s) { return std::string(s.r.fitted ? "fitted" : "refused"); }, true});
  c.push_back({"model", [](const SetRow& s) { return csv_field(general_model_key(s.r)); }});
  c.push_back({"weighting", [](const SetRow& s) { return csv_field(s.r.weighting); }});
  c.push_back({"rows", [](const SetRow& s) { return std::to_string(s.r.joint.layout.rows_of(s.set)); }});
  c.push_back({"left_out", [](const SetRow& s) { return std::to_string(s.r.left_out[static_cast<std::size_t>(s.set)]); }});
  c.push_back({"shared", [](const SetRow& s) {
                 std::string names;
                 for (int k = 0; k < s.r.nmodel(); ++k) {
                   // Lists any parameter whose role is not "local", numbered from P1: with the
                   // second of three local, the cell is "P1;P3". The semicolon keeps the list from
                   // being split at a comma.
                   if (parameter_role(s.r, k) != "local") names += (names.empty() ? "P" : ";P") + std::to_string(k + 1);
                 }
                 return names;
               }});
  for (std::size_t k = 0; k < kCsvParameters; ++k) {
    const int kk = static_cast<int>(k);
    // The parameter's place in the joint fit's list for this data set, or -1 where the model has
    // no such parameter. The limits below are indexed by it, so a negative entry must be turned
    // away first; the value itself asks for no more than kk being within the model.
    auto entry = [kk](const SetRow& s) {
      return kk < s.r.nmodel() ? s.r.joint.layout.index[static_cast<std::size_t>(s.set)][static_cast<std::size_t>(kk)] : -1;
    };
    auto errors = [entry](const SetRow& s) { return entry(s) >= 0 && !s.r.joint.errors.abandoned; };
    c.push_back({pname(k), [kk](const SetRow& s) {
                   return kk < s.r.nmodel() ? csv_number(s.r.joint.value(s.set, kk)) : std::string();
                 }});
    c.push_back({pname(k) + "_se", [kk, errors](const SetRow& s) {
                   return errors(s) ? csv_number(s.r.joint.se(s.set, kk)) : std::string();
                 }});
    for (bool upper : {false, true}) {
      c.push_back({pname(k) + (upper ? "_hi" : "_lo"), [entry, errors, upper](const SetRow& s) {
                     if (!errors(s)) return std::string();
                     const Limits& l = s.r.asymptotic[static_cast<std::size_t>(entry(s))];
                     return csv_number(upper ? l.upper : l.lower);
                   }});
    }
    for (bool upper : {false, true}) {
      c.push_back({pname(k) + (upper ? "_profile_hi" : "_profile_lo"), [entry, upper](const SetRow& s) {
                     // Depends on the profile and not on errors, so profile limits can be present
                     // where the asymptotic ones are empty.
                     if (!s.r.profile || entry(s) < 0) return std::string();
                     const Limits& l = (*s.r.profile)[static_cast<std::size_t>(entry(s))];
                     return csv_number(upper ? l.upper : l.lower);
                   }});
    }
  }
  c.push_back({"ending", [](const SetRow& s) { return general_ending(s.r); }});
  // From here to aicc the figures describe the joint fit and repeat on each of its data sets'
  // records; adding them up over the rows would count them several times.
  c.push_back({"total_rows", [](const SetRow& s) { return std::to_string(s.r.joint.n); }});
  c.push_back({"total_parameters", [](const SetRow& s) { return std::to_string(s.r.joint.p); }});
  c.push_back({"total_ssr", [](const SetRow& s) { return csv_number(s.r.joint.ssr); }});
  c.push_back({"residual_se", [](const SetRow& s) { return csv_number(s.r.joint.rse); }});
  c.push_back({"rsq", [](const SetRow& s) { return csv_number(s.r.joint.rsq); }});
  c.push_back({"aicc", [](const SetRow& s) { return csv_number(s.r.joint.aicc); }});
  // Guards the optional test before it is dereferenced. The p_value cell reads r.p_value, which
  // lies outside the test, but is held back by the same condition.
  auto tested = [](const SetRow& s) { return s.r.test.has_value(); };
  c.push_back({"separate_ssr", [tested](const SetRow& s) { return tested(s) ? csv_number(s.r.test->ssr_separate) : ""; }});
  c.push_back({"separate_parameters", [tested](const SetRow& s) {
                 return tested(s) ? std::to_string(s.r.test->p_separate) : "";
               }});
  c.push_back({"f", [tested](const SetRow& s) { return tested(s) ? csv_number(s.r.test->f) : ""; }});
  c.push_back({"f_df1", [tested](const SetRow& s) { return tested(s) ? std::to_string(s.r.test->df_num) : ""; }});
  c.push_back({"f_df2", [tested](const SetRow& s) { return tested(s) ? std::to_string(s.r.test->df_den) : ""; }});
  c.push_back({"p_value", [tested](const SetRow& s) { return tested(s) ? csv_number(s.r.p_value) : ""; }});
  c.push_back({"delta_aicc", [tested](const SetRow& s) { return tested(s) ? csv_number(s.r.test->delta_aicc) : ""; }});
  c.push_back({"verdict", [](const SetRow& s) { return csv_field(s.r.fitted ? s.r.verdict : ""); }});
  c.push_back({"message", [](const SetRow& s) { return csv_field(s.r.message); }, true});
  if (!compare) return c;
  // Checks the pointer first: a row made without a ranking has no candidate.
  auto ranked = [](const SetRow& s) { return s.candidate && s.candidate->ranked; };
  c.push_back({"candidate", [](const SetRow& s) { return s.candidate ? csv_field(candidate_label(*s.candidate)) : ""; }, true});
  // Written as yes or no, where candidate_columns has 1 or 0; a row without a candidate gives no.
  c.push_back({"own", [](const SetRow& s) { return std::string(s.candidate && s.candidate->own ? "yes" : "no"); }, true});
  c.push_back({"candidate_delta_aicc", [ranked](const SetRow& s) { return ranked(s) ? csv_number(s.candidate->delta_aicc) : ""; }, true});
  c.push_back({"akaike_weight", [ranked](const SetRow& s) { return ranked(s) ? csv_number(s.candidate->weight) : ""; }, true});
  c.push_back({"comparison_verdict", [](const SetRow& s) { return s.ranking ? csv_field(s.ranking->verdict.text) : ""; }, true});
  return c;
}

// Builds the column tables once and uses them for the header and all records. begin picks its
// table from the options, while render goes by whether the result holds a comparison, so the two
// must agree: with compare set, each file's result has to carry a comparison or its record won't
// match the header.
class CsvWriter final : public ResultWriter {
 public:
  // The header goes out before any record, so the width is settled here. The larger of the two
  // counts leaves room for an equation with more parameters than kCsvParameters; two more make 16
  // more columns, four plus four profile ones each.
  explicit CsvWriter(const WriterOptions& options)
      : compare_(options.compare),
        header_(!options.no_header),
        general_(options.general),
        set_columns_(set_columns(options.compare)),
        file_columns_(file_columns(options.by, std::max(kCsvParameters, options.parameters), options.derived)),
        candidate_columns_(candidate_columns(options.by)) {}

  void begin(std::ostream& out) override {
    if (!header_) return;
    // general_ is tested first because a general run with compare still uses set_columns_, which
    // then has the ranking's columns in it.
    out << (general_ ? header_of(set_columns_) : compare_ ? header_of(candidate_columns_) : header_of(file_columns_));
  }

  std::string render_general(const GeneralResult& r) const override {
    if (!r.ranking) return general_rows(r, nullptr, nullptr);
    // Every candidate in model order, the data sets' own fit among them.
    std::string rows;
    // The rivals' fits are kept apart from the data sets' own fit r, so each candidate is matched
    // to its rival by model and r is added at the candidate marked own. With candidates A, B (own)
    // and C, the rows are A's sets, r's sets, C's sets.
    for (const CandidateFit& c : r.ranking->candidates) {
      for (const GeneralResult& fit : r.rivals) {
        if (fit.candidate == c.model) rows += general_rows(fit, &c, &*r.ranking);
      }
      if (c.own) rows += general_rows(r, &c, &*r.ranking);
    }
    return rows;
  }

  std::string render(const FileResult& r) const override {
    if (!r.comparison) return record_of(file_columns_, r.outcome, !r.outcome.fitted);
    const Comparison& cmp = *r.comparison;
    // The null candidate is allowed because the true beside it restricts the record to the
    // refused_too cells.
    if (!cmp.compared) return record_of(candidate_columns_, CandidateRow{cmp, nullptr}, true);
    std::string rows;
    for (const CandidateFit& c : cmp.candidates) rows += record_of(candidate_columns_, CandidateRow{cmp, &c}, false);
    return rows;
  }

 private:
  bool compare_;
  bool header_;
  std::string general_rows(const GeneralResult& r, const CandidateFit* c, const Comparison* ranking) const {
    // One record for the whole refused fit, not one per data set; a fitted one with three sets
    // gives three.
    if (!r.fitted) return record_of(set_columns_, SetRow{r, 0, c, ranking}, true);
    std::string rows;
    for (int d = 0; d < static_cast<int>(r.sets.size()); ++d) {
      rows += record_of(set_columns_, SetRow{r, d, c, ranking}, false);
    }
    return rows;
  }

  bool general_;
  SetColumns set_columns_;
  FileColumns file_columns_;
  CandidateColumns candidate_columns_;
};

}  // namespace

// The writer keeps no reference into options: flags and group names are copied into it, so options
// need not outlive this call.
std::unique_ptr<ResultWriter> make_csv_writer(const WriterOptions& options) {
  return std::make_unique<CsvWriter>(options);
}

}  // namespace orvelant::batch
