# Reference values for the comparisons of substrate inhibition in
# general_fit_test.cpp, worked out by R's nls and anova. It writes the
# tables the test reads (si_weighted.csv, si_plates.csv, mm_plates.csv) and
# prints the weighted sums of squares, AICc and F test of Michaelis-Menten
# against substrate inhibition, each fitted with weights 1/v^2.
# Run (from tests/batch/global): Rscript rivals_reference.R
noise <- function(n, scale) scale * sin(7 * seq_len(n))
aicc <- function(ssr, n, k) n * log(ssr / n) + 2 * k + (k + 1) * (2 * k) / (n - k - 1)
ctl <- nls.control(tol = 1e-7, maxiter = 1000, minFactor = 1e-12)

# One data set of substrate inhibition with relative noise.
S <- c(0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128)
v <- signif(10 * S / (2 + S * (1 + S / 250)) * (1 + noise(length(S), 0.03)), 6)
write.csv(data.frame(`S (mM)` = S, `rate (uM/min)` = v, check.names = FALSE),
          "si_weighted.csv", row.names = FALSE, quote = FALSE)
w <- 1 / v^2
mm <- nls(v ~ Vmax * S / (Km + S), start = list(Km = 2, Vmax = 8), weights = w, control = ctl)
si <- nls(v ~ Vmax * S / (Km + S * (1 + S / Ksi)), start = list(Km = 1, Vmax = 8, Ksi = 200),
          weights = w, control = ctl)
n <- length(S)
for (f in list(mm, si)) {
  ssr <- deviance(f)  # the weighted sum of squares
  cat(sprintf("ssr %.12g aicc %.12g\n", ssr, aicc(ssr, n, length(coef(f)))))
}
a <- anova(mm, si)
cat(sprintf("F %.12g df %d %d p %.12g\n", a[2, "F value"], a[2, "Df"], a[2, "Res.Df"], a[2, "Pr(>F)"]))

# Two data sets sharing Km, Vmax local: one table made by substrate
# inhibition (Ksi local), one by Michaelis-Menten.
two <- function(file, law) {
  d <- do.call(rbind, lapply(1:2, function(g) {
    vmax <- c(10, 14)[g]
    ksi <- c(30, 45)[g]
    rate <- if (law == "si") vmax * S / (2 + S * (1 + S / ksi)) else vmax * S / (2 + S)
    data.frame(plate = g, S = S, v = signif(rate + noise(length(S), 0.05) * g, 6))
  }))
  write.csv(d, file, row.names = FALSE, quote = FALSE)
}
two("si_plates.csv", "si")
two("mm_plates.csv", "mm")
