#pragma once
// The recurrences' tables: `recurring_invoices` (the template, its schedule and its run record)
// and `recurring_runs`, one row per recurrence and period that ran, whose key lets a period
// issue once. Portable SQL, bound parameters, one company's rows per call.
#include <optional>
#include <string>
#include <vector>

#include "client/recurring/recurring.hpp"
#include "client/store/store.hpp"

namespace nimbora::recurring {

const store::MigrationSet& recurringSchema();

std::optional<Recurrence> findRecurrence(store::Db& db, const std::string& tenantId, const std::string& id);
// Newest first.
std::vector<Recurrence> listRecurrences(store::Db& db, const std::string& tenantId);
void insertRecurrence(store::Db& db, const std::string& tenantId, const Recurrence& r);
// Writes the settings, the schedule's day and the last error.
void updateRecurrenceSettings(store::Db& db, const std::string& tenantId, const Recurrence& r);
// Writes the run record: next date, active, generated, last run, last document, last error.
void updateRecurrenceRun(store::Db& db, const std::string& tenantId, const Recurrence& r);
void deleteRecurrence(store::Db& db, const std::string& tenantId, const std::string& id);

// The document of a period that ran.
std::optional<std::string> findRun(store::Db& db, const std::string& tenantId, const std::string& recurrenceId,
                                   const std::string& period);
// Fails on the key (recurrence, period) when that period already ran.
void insertRun(store::Db& db, const std::string& tenantId, const std::string& recurrenceId, const std::string& period,
               const std::string& documentId, const std::string& ranAt);

// Who runs the due recurrences: each company with an active recurrence due on or before
// `today`, and the user who created one of them.
struct DueOwner {
  std::string tenantId;
  std::string userId;
};
std::vector<DueOwner> dueOwners(store::Db& db, const std::string& today);

}  // namespace nimbora::recurring
