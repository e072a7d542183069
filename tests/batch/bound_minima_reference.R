#!/usr/bin/env Rscript
# The bounded least-squares minima of the bound-active cases of
# bound_polish_test.cpp, computed apart from the program: R's nls with the
# port algorithm and box bounds, from the file's estimates and from a grid of
# starts spread over the box in log space; the lowest sum of squares wins.
# Run from the project folder: Rscript tests/batch/bound_minima_reference.R
formulas <- list(
  "1" = y ~ P2 / (1 + P1 / x1),
  "2" = y ~ P2 / (1 + (P1 / x1)^P3),
  "3" = y ~ P2 / (1 + P1 / x1 * (1 + x2 / P3)),
  "4" = y ~ P2 / ((1 + P1 / x1) * (1 + x2 / P3)),
  "5" = y ~ P2 / ((P1 / x1) + (1 + x2 / P3)),
  "6" = y ~ P2 / ((P1 / x1) * (1 + x2 / P3) + (1 + x2 / P4)))

read_rows <- function(path, model) {
  lines <- readLines(path)
  rows <- list()
  for (l in lines[-(1:4)]) {
    f <- suppressWarnings(as.numeric(strsplit(trimws(sub("!.*", "", l)), "[ ,\t]+")[[1]]))
    if (length(f) < 2 || any(is.na(f))) break
    rows[[length(rows) + 1]] <- f
  }
  m <- do.call(rbind, rows)
  if (model <= 2) data.frame(x1 = m[, 1], x2 = 0, y = m[, 2]) else data.frame(x1 = m[, 1], x2 = m[, 2], y = m[, 3])
}

cases <- list(
  list(name = "mixed candidate of the uncompetitive example", file = "examples/uncompetitive_model5.dat", model = 6,
       start = c(1, 60, 2, 2), lo = c(0.01, 1, 0.01, 0.01), hi = c(100, 1000, 100, 100)),
  list(name = "Km wanted below its lower bound", file = "tests/batch/fixtures/km_at_lower_bound_model1.dat", model = 1,
       start = c(1, 100), lo = c(0.5, 1), hi = c(50, 1000)),
  list(name = "treated enzyme, Vmax at its upper bound", file = "examples/treated_enzyme_model1.dat", model = 1,
       start = c(0.1, 150), lo = c(0.001, 1), hi = c(1, 190)),
  list(name = "treated enzyme, Km at its upper bound", file = "examples/treated_enzyme_model1.dat", model = 1,
       start = c(0.04, 200), lo = c(0.001, 1), hi = c(0.05, 10000)),
  list(name = "treated enzyme, Km and Vmax at their bounds", file = "examples/treated_enzyme_model1.dat", model = 1,
       start = c(0.1, 150), lo = c(0.08, 1), hi = c(1, 200)),
  list(name = "Hill, n at its upper bound", file = "examples/hill_model2.dat", model = 2,
       start = c(3, 100, 1), lo = c(0.01, 1, 0.1), hi = c(100, 1000, 2)),
  list(name = "Hill, K at its lower bound", file = "examples/hill_model2.dat", model = 2,
       start = c(3, 100, 1), lo = c(3, 1, 0.1), hi = c(100, 1000, 10)),
  list(name = "mixed, Ki2 at its lower bound", file = "examples/mixed_model6.dat", model = 6,
       start = c(1, 80, 1, 10), lo = c(0.01, 1, 0.01, 8), hi = c(100, 1000, 100, 100)),
  list(name = "noncompetitive, Vmax at its upper bound", file = "examples/noncompetitive_model4.dat", model = 4,
       start = NULL, lo = NULL, hi = c(NA, 0.17, NA)),
  list(name = "competitive, Ki at its lower bound", file = "examples/competitive_model3.dat", model = 3,
       start = NULL, lo = c(NA, NA, 2.5), hi = NULL))

file_numbers <- function(path, line) {
  l <- readLines(path)[line]
  as.numeric(strsplit(trimws(sub("!.*", "", l)), "[ ,\t]+")[[1]])
}

set.seed(1)
for (cs in cases) {
  d <- read_rows(cs$file, cs$model)
  k <- if (cs$model == 6) 4 else if (cs$model == 1) 2 else 3
  fill <- function(v, line) {
    f <- file_numbers(cs$file, line)
    if (is.null(v)) return(f)
    ifelse(is.na(v), f, v)
  }
  start <- fill(cs$start, 2); lo <- fill(cs$lo, 3); hi <- fill(cs$hi, 4)
  start <- pmin(pmax(start, lo), hi)
  names(start) <- names(lo) <- names(hi) <- paste0("P", 1:k)
  starts <- list(start)
  for (i in 1:60) starts[[length(starts) + 1]] <- setNames(exp(runif(k, log(lo), log(hi))), names(start))
  best <- NULL
  for (s in starts) {
    fit <- tryCatch(nls(formulas[[as.character(cs$model)]], data = d, start = as.list(s), algorithm = "port",
                        lower = lo, upper = hi, control = nls.control(maxiter = 1000, tol = 1e-10, warnOnly = TRUE)),
                    error = function(e) NULL)
    if (!is.null(fit) && (is.null(best) || deviance(fit) < deviance(best))) best <- fit
  }
  cat(sprintf("%s: ssr %.10g params %s\n", cs$name, deviance(best),
              paste(sprintf("%.10g", coef(best)), collapse = " ")))
}
