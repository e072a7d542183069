# The extra-sum-of-squares F tests of rivals_test.cpp, worked out by R's nls
# and anova on the same rows: each pair's simpler and larger model fitted at
# tight tolerances, then anova(simpler, larger). The rows are generated as
# the test generates them, with the pseudo-noise scale * sin(7 i).
# Run: Rscript tests/batch/rivals_reference.R
noise <- function(n, scale) scale * sin(7 * seq_len(n))
ctl <- nls.control(tol = 1e-7, maxiter = 1000, minFactor = 1e-12, warnOnly = TRUE)
show <- function(tag, simpler, larger) {
  stopifnot(simpler$convInfo$isConv, larger$convInfo$isConv)
  a <- anova(simpler, larger)
  cat(tag, "\n ssr =", sprintf("%.12g", c(sum(resid(simpler)^2), sum(resid(larger)^2))),
      "\n F =", sprintf("%.12g", a[2, "F value"]), " df =", a[2, "Df"], a[2, "Res.Df"],
      " p =", sprintf("%.12g", a[2, "Pr(>F)"]), "\n")
}
# A logistic with a small bottom: the three-parameter law against the four.
D <- 10^seq(-2, 3, length.out = 12)
y <- 1 + 95 / (1 + (D / 3)^1.2) + noise(length(D), 2.0)
show("dose-response-3 against dose-response",
     nls(y ~ t / (1 + (D / c)^h), start = list(t = 90, c = 2, h = 1), control = ctl),
     nls(y ~ b + (t - b) / (1 + (D / c)^h), start = list(b = 0, t = 90, c = 2, h = 1), control = ctl))
# Mild substrate inhibition: Michaelis-Menten against substrate inhibition.
S <- c(0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128)
y <- 10 * S / (2 + S * (1 + S / 1000)) + noise(length(S), 0.15)
show("michaelis-menten against substrate-inhibition",
     nls(y ~ Vmax * S / (Km + S), start = list(Km = 1, Vmax = 8), control = ctl),
     nls(y ~ Vmax * S / (Km + S * (1 + S / Ksi)), start = list(Km = 1, Vmax = 8, Ksi = 100), control = ctl))
