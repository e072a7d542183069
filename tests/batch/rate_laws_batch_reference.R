# The derived quantities of rate_laws_batch_test.cpp worked out in R from
# nls on the rows of tests/report/rate_laws_reference.R: kcat = Vmax/E and
# kcat/Km = Vmax/(E Km) of the substrate-inhibition fit at E = 0.01, their
# standard errors by the delta method from nls's covariance matrix; Ki from
# the four-parameter logistic's IC50 at S = 10, Km = 5 +- 1 (competitive).
# Run: Rscript tests/batch/rate_laws_batch_reference.R
noise <- function(n, scale) scale * sin(7 * seq_len(n))
ctl <- nls.control(tol = 1e-9, maxiter = 200, minFactor = 1e-10, warnOnly = TRUE)
S <- c(0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128)
y <- 10 * S / (2 + S * (1 + S / 20)); y <- y + noise(length(S), 0.05)
fit <- nls(y ~ Vmax * S / (Km + S * (1 + S / Ksi)), start = list(Km = 1, Vmax = 8, Ksi = 30), control = ctl)
E <- 0.01
p <- coef(fit); V <- vcov(fit)
kcat <- p[["Vmax"]] / E
g <- c(0, 1 / E, 0)
cat("kcat =", sprintf("%.12g", kcat), "se =", sprintf("%.12g", sqrt(t(g) %*% V %*% g)), "\n")
ratio <- p[["Vmax"]] / (E * p[["Km"]])
g <- c(-ratio / p[["Km"]], 1 / (E * p[["Km"]]), 0)
cat("kcat/Km =", sprintf("%.12g", ratio), "se =", sprintf("%.12g", sqrt(t(g) %*% V %*% g)), "\n")
D <- 10^seq(-2, 3, length.out = 12)
y <- 5 + 95 / (1 + (D / 3)^1.2) + noise(length(D), 1.0)
fit <- nls(y ~ b + (t - b) / (1 + (D / c)^h), start = list(b = 0, t = 90, c = 2, h = 1), control = ctl)
ic50 <- coef(fit)[["c"]]; se <- summary(fit)$coefficients["c", 2]
s <- 10; km <- 5; km_se <- 1
ki <- ic50 / (1 + s / km)
ki_se <- sqrt((se / (1 + s / km))^2 + (ic50 * s / (km + s)^2 * km_se)^2)
cat("Ki =", sprintf("%.12g", ki), "se =", sprintf("%.12g", ki_se), "\n")
